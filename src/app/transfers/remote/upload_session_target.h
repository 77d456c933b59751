#pragma once

#include "core/records/files_api/file_root_dto.h"

#include <QSet>
#include <QString>

namespace wendaro {

// Where the files of one upload session go, and which of them are still to come.
struct UploadSessionTarget {
    FileRootDto root;
    QSet<QString> pendingFileIds;
};

} // namespace wendaro
