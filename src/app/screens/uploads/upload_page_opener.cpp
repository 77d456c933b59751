/*
 * Shows the upload page as a route and hands its result to the awaiting caller. The container
 * overload only gathers the services and forwards; the other builds the page state, opens it and
 * suspends until the route closes, then unpacks the entries from the QVariant it closed with.
 */
#include "screens/uploads/upload_page_opener.h"

#include "screens/uploads/upload_page_state.h"

namespace wendaro {

QCoro::Task<QList<FileEntryDto>> openUploadPage(
    UploadPageServices services, UploadQueueTarget target, QList<UploadSourceFilePtr> files)
{
    // Copied out first, because services is moved into the page state before the navigator is
    // used.
    const QPointer<AppNavigator> navigator = services.navigator;
    if (!navigator) {
        // Without a navigator no page takes the files over, so they are released here, one after
        // another.
        for (const UploadSourceFilePtr& file : files) {
            auto releasing = file->release();
            co_await releasing;
        }
        co_return {};
    }
    auto* state = new UploadPageState(std::move(services), std::move(target), std::move(files));
    // Not dismissible: every close goes through the page's own close flow.
    auto opened = navigator->open(AppRoute::Kind::page, QStringLiteral("UploadPage"), state, false);
    const std::optional<QVariant> result = co_await opened;
    if (!result)
        co_return {};
    co_return result->value<QList<FileEntryDto>>();
}

QCoro::Task<QList<FileEntryDto>> openUploadPage(ProviderContainer& container, AppNavigator& navigator,
    SnackBarService& snackBar, UploadQueueTarget target, QList<UploadSourceFilePtr> files)
{
    auto opening = openUploadPage(
        uploadPageServices(container, navigator, snackBar), std::move(target), std::move(files));
    co_return co_await opening;
}

} // namespace wendaro
