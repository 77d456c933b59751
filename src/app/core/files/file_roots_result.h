/*
 * Carries a source's top-level roots with two flags about them, as a record whose fields() pairs
 * each name with its member.
 */
#pragma once

#include "core/records/files_api/file_root_dto.h"
#include "core/records/record.h"

namespace wendaro {

// What a source offers at its top level.
struct FileRootsResult {
    WENDARO_RECORD(FileRootsResult)

    QList<FileRootDto> roots;
    // Both flags start false, so an unfilled result claims neither.
    bool canWrite = false;
    bool deletesUseTrash = false;

    static auto fields()
    {
        return std::tuple { field("roots", &FileRootsResult::roots),
            field("canWrite", &FileRootsResult::canWrite),
            field("deletesUseTrash", &FileRootsResult::deletesUseTrash) };
    }
};

} // namespace wendaro
