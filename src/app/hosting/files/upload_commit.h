#pragma once

#include "core/records/files_api/file_entry_dto.h"
#include "hosting/files/file_host_service.h"
#include "hosting/files/upload_target.h"

#include <QCoro/QCoroTask>
#include <vector>

namespace wendaro {

// Moves a complete temporary file onto its target name, under the folder's chain. The data
// reaches the disk before the move; at every moment, a crash included, the target name holds
// either the previous file or the new one. After a failure the previous file is in place and
// the temporary file is left for the caller to remove.
QCoro::Task<FileEntryDto> commitUpload(FileHostService service, UploadTarget target);

// Deletes the target's temporary file when it is one of the receiver's own; never fails.
QCoro::Task<void> removeTempUploadFile(FileHostService service, UploadTarget target);

// The same for many targets of one root, under one access to it and a few at a time on the
// file workers, so that thousands of them cost neither thousands of waiting tasks nor
// thousands of queued jobs; never fails.
QCoro::Task<void> removeTempUploadFiles(
    FileHostService service, QString rootId, std::vector<UploadTarget> targets);

} // namespace wendaro
