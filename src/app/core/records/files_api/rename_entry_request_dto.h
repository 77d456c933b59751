#pragma once

#include "core/records/record.h"

namespace wendaro {

// The body of the rename request.
struct RenameEntryRequestDto {
    WENDARO_RECORD(RenameEntryRequestDto)

    QString pairId; // the id under which the host stores the requesting device
    QString rootId;
    QString path;
    QString newName;

    static auto fields()
    {
        return std::tuple { field("pairId", &RenameEntryRequestDto::pairId),
            field("rootId", &RenameEntryRequestDto::rootId), field("path", &RenameEntryRequestDto::path),
            field("newName", &RenameEntryRequestDto::newName) };
    }
};

} // namespace wendaro
