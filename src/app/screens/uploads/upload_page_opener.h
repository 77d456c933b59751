#pragma once

#include "core/providers/provider_container.h"
#include "screens/uploads/upload_page_services.h"
#include "transfers/uploads/upload_queue.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace wendaro {

// Opens the upload page over the others, uploading `files` into the target folder, and
// completes once it is closed with the entries that were uploaded, in the order the files
// were added (empty when none was, or when the page was closed by the application).
QCoro::Task<QList<FileEntryDto>> openUploadPage(
    UploadPageServices services, UploadQueueTarget target, QList<UploadSourceFilePtr> files);

// The same with the application's services.
QCoro::Task<QList<FileEntryDto>> openUploadPage(ProviderContainer& container, AppNavigator& navigator,
    SnackBarService& snackBar, UploadQueueTarget target, QList<UploadSourceFilePtr> files);

} // namespace wendaro
