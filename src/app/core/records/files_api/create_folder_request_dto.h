#pragma once

#include "core/records/record.h"

namespace wendaro {

// The body of the create-folder request.
struct CreateFolderRequestDto {
    WENDARO_RECORD(CreateFolderRequestDto)

    QString pairId; // the id under which the host stores the requesting device
    QString rootId;
    QString parentPath;
    QString name;

    static auto fields()
    {
        return std::tuple { field("pairId", &CreateFolderRequestDto::pairId),
            field("rootId", &CreateFolderRequestDto::rootId),
            field("parentPath", &CreateFolderRequestDto::parentPath),
            field("name", &CreateFolderRequestDto::name) };
    }
};

} // namespace wendaro
