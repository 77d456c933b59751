#pragma once

#include "core/records/record.h"

namespace wendaro {

// One name conflict reported by the upload-prepare request.
struct UploadConflictDto {
    WENDARO_RECORD(UploadConflictDto)

    QString fileId; // from the request
    QString name; // the conflicting name
    // "exists" (an entry of that name is in the target folder) or "reserved" (another file
    // of an upload in progress takes the name).
    QString reason;

    static auto fields()
    {
        return std::tuple { field("fileId", &UploadConflictDto::fileId),
            field("name", &UploadConflictDto::name), field("reason", &UploadConflictDto::reason) };
    }
};

} // namespace wendaro
