#pragma once

#include "core/records/files_api/file_entry_dto.h"
#include "core/records/record.h"

namespace wendaro {

// One line of the tree stream: "file" with its entry, "done" at the end, or "error" with a
// code and a message.
struct FileTreeEventDto {
    WENDARO_RECORD(FileTreeEventDto)

    QString type;
    std::optional<FileEntryDto> entry;
    std::optional<QString> code;
    std::optional<QString> message;

    static auto fields()
    {
        return std::tuple { field("type", &FileTreeEventDto::type),
            optionalField("entry", &FileTreeEventDto::entry), optionalField("code", &FileTreeEventDto::code),
            optionalField("message", &FileTreeEventDto::message) };
    }
};

} // namespace wendaro
