#pragma once

#include "core/records/files_api/upload_file_metadata_dto.h"
#include "core/records/record.h"

namespace wendaro {

// The body of the upload-prepare request.
struct PrepareUploadRequestDto {
    WENDARO_RECORD(PrepareUploadRequestDto)

    QString pairId; // the id under which the host stores the requesting device
    std::optional<QString> sessionId; // an upload session to add to; none starts a new one
    QString rootId;
    QString parentPath;
    QList<UploadFileMetadataDto> files;
    // File id to an UploadConflictPolicy name as plain text ("replace" or "keepBoth").
    QMap<QString, QString> conflictPolicies;

    static auto fields()
    {
        return std::tuple { field("pairId", &PrepareUploadRequestDto::pairId),
            optionalField("sessionId", &PrepareUploadRequestDto::sessionId),
            field("rootId", &PrepareUploadRequestDto::rootId),
            field("parentPath", &PrepareUploadRequestDto::parentPath),
            field("files", &PrepareUploadRequestDto::files),
            optionalField("conflictPolicies", &PrepareUploadRequestDto::conflictPolicies) };
    }
};

} // namespace wendaro
