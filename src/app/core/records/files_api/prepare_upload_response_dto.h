#pragma once

#include "core/records/record.h"

namespace wendaro {

// What the host prepared for one file of an upload.
struct PreparedUploadFileDto {
    WENDARO_RECORD(PreparedUploadFileDto)

    QString token; // single-use, sent with the file's content
    QString targetName; // the name under which the file will be saved

    static auto fields()
    {
        return std::tuple { field("token", &PreparedUploadFileDto::token),
            field("targetName", &PreparedUploadFileDto::targetName) };
    }
};

// The answer of the upload-prepare request.
struct PrepareUploadResponseDto {
    WENDARO_RECORD(PrepareUploadResponseDto)

    QString sessionId;
    QMap<QString, PreparedUploadFileDto> files; // by file id of the request

    static auto fields()
    {
        return std::tuple { field("sessionId", &PrepareUploadResponseDto::sessionId),
            field("files", &PrepareUploadResponseDto::files) };
    }
};

} // namespace wendaro
