#pragma once

#include "core/records/favorite_device.h"
#include "core/records/files_api/file_root_dto.h"
#include "core/records/record.h"

namespace wendaro {

// A successful roots request: the paired device used and what the host answered.
struct PairedConnection {
    WENDARO_RECORD(PairedConnection)

    FavoriteDevice favorite;
    FileRootsResponseDto rootsResponse;

    static auto fields()
    {
        return std::tuple { field("favorite", &PairedConnection::favorite),
            field("rootsResponse", &PairedConnection::rootsResponse) };
    }
};

} // namespace wendaro
