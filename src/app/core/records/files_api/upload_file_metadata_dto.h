#pragma once

#include "core/records/record.h"

namespace wendaro {

// One file announced for upload.
struct UploadFileMetadataDto {
    WENDARO_RECORD(UploadFileMetadataDto)

    QString id; // chosen by the uploading device, unique within the request
    QString name;
    qint64 size = 0;
    std::optional<QString> mimeType;
    std::optional<qint64> modifiedMs;

    static auto fields()
    {
        return std::tuple { field("id", &UploadFileMetadataDto::id),
            field("name", &UploadFileMetadataDto::name), field("size", &UploadFileMetadataDto::size),
            optionalField("mimeType", &UploadFileMetadataDto::mimeType),
            optionalField("modifiedMs", &UploadFileMetadataDto::modifiedMs) };
    }
};

} // namespace wendaro
