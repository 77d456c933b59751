#pragma once

#include "core/records/files_api/file_entry_dto.h"
#include "core/records/record.h"

namespace wendaro {

// The answer of the list request.
struct FileListDto {
    WENDARO_RECORD(FileListDto)

    QList<FileEntryDto> entries; // in the order the host sends them
    bool truncated = false; // the host stopped before the end of the folder

    static auto fields()
    {
        return std::tuple { field("entries", &FileListDto::entries),
            field("truncated", &FileListDto::truncated) };
    }
};

} // namespace wendaro
