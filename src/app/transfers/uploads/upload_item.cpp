/*
 * Sorts upload statuses into active and ended ones and gives each its label in the current
 * language.
 */
#include "transfers/uploads/upload_item.h"

#include "translations/locale_settings.h"

namespace wendaro {

bool isActiveUploadStatus(UploadItemStatus status)
{
    switch (status) {
    case UploadItemStatus::preparing:
    case UploadItemStatus::queued:
    case UploadItemStatus::uploading:
    case UploadItemStatus::saving:
        return true;
    // There is no default branch: a status added to the enum counts as inactive until it is listed
    // above.
    case UploadItemStatus::uploaded:
    case UploadItemStatus::failed:
    case UploadItemStatus::canceled:
        break;
    }
    return false;
}

QString uploadItemStatusLabel(UploadItemStatus status)
{
    // Held in a local so that the translations stay alive while `texts` is in use.
    const std::shared_ptr<const Translations> tree = currentTranslations();
    const TransfersTranslations& texts = tree->transfers();
    switch (status) {
    case UploadItemStatus::preparing:
        return texts.statusPreparing();
    case UploadItemStatus::queued:
        return texts.statusQueued();
    case UploadItemStatus::uploading:
        return texts.statusUploading();
    case UploadItemStatus::saving:
        return texts.statusSaving();
    case UploadItemStatus::uploaded:
        return texts.statusUploaded();
    case UploadItemStatus::failed:
        return texts.statusFailed();
    case UploadItemStatus::canceled:
        // Canceled shares the final return, which is also what a status missing from the switch
        // would get.
        break;
    }
    return texts.statusCanceled();
}

} // namespace wendaro
