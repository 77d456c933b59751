#pragma once

#include "core/files/cancel_token.h"
#include "core/providers/provider_container.h"
#include "core/records/favorite_device.h"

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
    // Pushes the pair request page for the candidate and completes when it is closed. The
    // page closes by itself, without an answer, once `requesterGone` is canceled (the device
    // that asked has gone); a null token never is.
    virtual QCoro::Task<void> showPairRequestPage(FavoriteDevice candidate, CancelTokenPtr requesterGone) = 0;
};

// The container's page: the one attached by the application's wiring, else none. None can
// show nothing, so that a pair request waits for answerPairRequest or its time limit and is
// then declined: nobody approves it on the person's behalf.
class AttachedPairRequestPage final : public HostPairRequestPage {
public:
    void attach(std::shared_ptr<HostPairRequestPage> page) { m_page = std::move(page); }

    bool canShowPairRequestPage() const override { return m_page && m_page->canShowPairRequestPage(); }
    QCoro::Task<void> showPairRequestPage(FavoriteDevice candidate, CancelTokenPtr requesterGone) override;

private:
    std::shared_ptr<HostPairRequestPage> m_page;
};

inline const Provider<AttachedPairRequestPage> hostPairRequestPageProvider { "hostPairRequestPageProvider",
    [](ProviderContainer&) { return std::make_shared<AttachedPairRequestPage>(); } };

} // namespace wendaro
