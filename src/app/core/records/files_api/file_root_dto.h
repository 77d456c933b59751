#pragma once

#include "core/records/record.h"

namespace wendaro {

// One shared root as a browsing device sees it.
struct FileRootDto {
    WENDARO_RECORD(FileRootDto)

    QString id;
    QString name; // the root's display name
    std::optional<qint64> modifiedMs; // none when the root folder's time cannot be read

    static auto fields()
    {
        return std::tuple { field("id", &FileRootDto::id), field("name", &FileRootDto::name),
            optionalField("modifiedMs", &FileRootDto::modifiedMs) };
    }
};

// The answer of the roots request.
struct FileRootsResponseDto {
    WENDARO_RECORD(FileRootsResponseDto)

    QList<FileRootDto> roots; // in the host's order
    bool canWrite = false; // the requesting device's write right on the host
    bool deletesUseTrash = false; // the host's use-trash setting

    static auto fields()
    {
        return std::tuple { field("roots", &FileRootsResponseDto::roots),
            field("canWrite", &FileRootsResponseDto::canWrite),
            field("deletesUseTrash", &FileRootsResponseDto::deletesUseTrash) };
    }
};

} // namespace wendaro
