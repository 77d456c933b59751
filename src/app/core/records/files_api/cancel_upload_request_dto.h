#pragma once

#include "core/records/record.h"

namespace wendaro {

// The body of the upload-cancel request.
struct CancelUploadRequestDto {
    WENDARO_RECORD(CancelUploadRequestDto)

    QString pairId; // the id under which the host stores the requesting device
    QString sessionId;

    static auto fields()
    {
        return std::tuple { field("pairId", &CancelUploadRequestDto::pairId),
            field("sessionId", &CancelUploadRequestDto::sessionId) };
    }
};

} // namespace wendaro
