/*
 * Builds the function that the file browser calls to open the upload page. Navigator and snack bar
 * are watched through QPointers, while the container is captured by reference and so must outlive
 * the returned function.
 */
#include "screens/uploads/browser_upload_page_opener.h"

#include "screens/uploads/upload_page_opener.h"

namespace wendaro {

UploadPageOpener browserUploadPageOpener(
    ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar)
{
    const QPointer<AppNavigator> shownBy = &navigator;
    const QPointer<SnackBarService> shownIn = &snackBar;
    return [&container, shownBy, shownIn](UploadPageRequest request) -> QCoro::Task<QList<FileEntryDto>> {
        if (!shownBy || !shownIn) {
            // No page will take over the picked files, so each is released here, one after
            // another, before the empty result is returned.
            for (const UploadSourceFilePtr& item : request.items) {
                auto releasing = item->release();
                co_await releasing;
            }
            co_return QList<FileEntryDto>();
        }
        UploadQueueTarget target { std::move(request.source), std::move(request.root),
            std::move(request.relativePath), request.deletesUseTrash, std::move(request.onUploaded) };
        auto opening
            = openUploadPage(container, *shownBy, *shownIn, std::move(target), std::move(request.items));
        co_return co_await opening;
    };
}

} // namespace wendaro
