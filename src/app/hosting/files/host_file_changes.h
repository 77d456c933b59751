#pragma once

#include "core/enums/delete_mode.h"
#include "core/records/files_api/file_entry_dto.h"
#include "hosting/files/file_host_service.h"

#include <QCoro/QCoroTask>

namespace wendaro {

struct DeleteResult {
    QString deletedPath; // normalised
    DeleteMode mode = DeleteMode::permanent;
    bool operator==(const DeleteResult&) const = default;
};

// The changes a user makes to a shared folder besides uploading. Each runs under the chain
// of the folder it changes and under root access; failures of the change itself are mapped
// through the OS error table.
QCoro::Task<FileEntryDto> createFolderOnHost(
    FileHostService service, QString rootId, QString parentPath, QString name);
QCoro::Task<FileEntryDto> renameEntryOnHost(
    FileHostService service, QString rootId, QString relativePath, QString newName);
QCoro::Task<DeleteResult> deleteEntryOnHost(
    FileHostService service, QString rootId, QString relativePath, DeleteMode mode);

} // namespace wendaro
