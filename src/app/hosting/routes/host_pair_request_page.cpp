#include "hosting/routes/host_pair_request_page.h"

namespace wendaro {

QCoro::Task<void> AttachedPairRequestPage::showPairRequestPage(std::shared_ptr<PendingPairRequest> request)
{
    // Kept alive while the page is open, even if another page is attached meanwhile.
    const std::shared_ptr<HostPairRequestPage> page = m_page;
    if (!page) {
        co_return;
    }
    auto shown = page->showPairRequestPage(std::move(request));
    co_await shown;
}

} // namespace wendaro
