#pragma once

#include "core/files/file_source.h"
#include "core/records/files_api/file_root_dto.h"

#include <memory>
#include <QList>

namespace wendaro {

// What a file browser works on: a source with the roots it offered when it was opened.
// The browser only reads it.
struct BrowseSession {
    std::shared_ptr<FileSource> source;
    QList<FileRootDto> roots;
    bool canWrite = false;
    bool deletesUseTrash = false;
};

} // namespace wendaro
