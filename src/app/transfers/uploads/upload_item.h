#pragma once

#include "core/enums/upload_item_status.h"
#include "core/records/files_api/file_entry_dto.h"
#include "transfers/uploads/upload_source_file.h"

#include <memory>
#include <optional>
#include <QString>

namespace wendaro {

// One file of the upload page: changed only on the event loop, by the queue that owns it.
struct UploadItem {
    explicit UploadItem(UploadSourceFilePtr file)
        : source(std::move(file))
    {
    }

    UploadSourceFilePtr source;
    UploadItemStatus status = UploadItemStatus::preparing;
    qint64 sentBytes = 0;
    std::optional<QString> token;
    std::optional<QString> targetName;
    std::optional<FileEntryDto> uploadedEntry;
    std::optional<QString> error;
    // Steady time in microseconds of the last progress update that was shown.
    std::optional<qint64> lastProgressAtUs;
};

using UploadItemPtr = std::shared_ptr<UploadItem>;

// Preparing, queued, uploading or saving.
bool isActiveUploadStatus(UploadItemStatus status);

// The translated label of a status.
QString uploadItemStatusLabel(UploadItemStatus status);

} // namespace wendaro
