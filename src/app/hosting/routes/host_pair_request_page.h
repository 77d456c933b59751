#pragma once

#include "core/providers/provider_container.h"
#include "hosting/routes/pending_pair_request.h"

#include <memory>
#include <QCoro/QCoroTask>

namespace wendaro {

// Where the person at this computer answers a pair request: the screens implement it over
// the application's navigator. The page answers through answerPairRequest.
class HostPairRequestPage {
public:
    virtual ~HostPairRequestPage() = default;
    // Whether the application's navigator has a mounted context to push a page on.
    virtual bool canShowPairRequestPage() const = 0;
    // Pushes the page for the request and completes when it is closed. The page shows the
    // request's candidate as it changes, and closes by itself, without an answer, once the
    // request's requesterGone is canceled.
    virtual QCoro::Task<void> showPairRequestPage(std::shared_ptr<PendingPairRequest> request) = 0;
};

// The container's page: the one attached by the application's wiring, else none. None can
// show nothing, so that a pair request waits for answerPairRequest or its time limit and is
// then declined: nobody approves it on the person's behalf.
class AttachedPairRequestPage final : public HostPairRequestPage {
public:
    void attach(std::shared_ptr<HostPairRequestPage> page) { m_page = std::move(page); }

    bool canShowPairRequestPage() const override { return m_page && m_page->canShowPairRequestPage(); }
    QCoro::Task<void> showPairRequestPage(std::shared_ptr<PendingPairRequest> request) override;

private:
    std::shared_ptr<HostPairRequestPage> m_page;
};

inline const Provider<AttachedPairRequestPage> hostPairRequestPageProvider { "hostPairRequestPageProvider",
    [](ProviderContainer&) { return std::make_shared<AttachedPairRequestPage>(); } };

} // namespace wendaro
