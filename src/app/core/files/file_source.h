#pragma once

#include "core/enums/device_type.h"
#include "core/enums/file_content_purpose.h"
#include "core/enums/upload_conflict_policy.h"
#include "core/files/cancel_token.h"
#include "core/files/file_content_stream.h"
#include "core/files/file_roots_result.h"
#include "core/files/pull_stream.h"
#include "core/records/device.h"
#include "core/records/files_api/delete_entry_request_dto.h"
#include "core/records/files_api/file_entry_dto.h"
#include "core/records/files_api/file_list_dto.h"
#include "core/records/files_api/file_root_dto.h"
#include "core/records/files_api/prepare_upload_response_dto.h"
#include "core/records/files_api/upload_file_metadata_dto.h"

#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <QList>
#include <QMap>
#include <QString>

namespace wendaro {

using FileEntryStream = PullStream<FileEntryDto>;

// Called as an upload goes out: bytes sent so far and the declared size.
using UploadProgressCallback = std::function<void(qint64 sent, qint64 total)>;

// What a browser can do with the roots of one device: this computer's own shared roots or
// those of a paired host. A file operation that fails with a code throws a FileSourceError:
// a failed call to the host from a remote source, this computer's own file error from the
// local one; other failures (a file-system error of this computer) pass as they are.
class FileSource {
public:
    virtual ~FileSource() = default;

    // The name of the device whose files these are.
    virtual QString displayName() const = 0;
    virtual bool isLocal() const = 0;
    virtual DeviceType deviceType() const = 0;
    // The paired device; none for the local source.
    virtual std::optional<Device> peerDevice() const = 0;

    virtual QCoro::Task<FileRootsResult> roots() = 0;
    // relativePath is "" at a root.
    virtual QCoro::Task<FileListDto> list(QString rootId, QString relativePath, CancelTokenPtr cancel) = 0;
    // Every file (no folders) of the whole subtree below the folder.
    virtual QCoro::Task<std::unique_ptr<FileEntryStream>> tree(
        FileRootDto root, FileEntryDto folder, CancelTokenPtr cancel)
        = 0;
    virtual QCoro::Task<FileContentStream> readContent(
        FileRootDto root, FileEntryDto file, FileContentPurpose purpose, CancelTokenPtr cancel)
        = 0;
    // Answers the entry under its new name.
    virtual QCoro::Task<FileEntryDto> rename(FileRootDto root, FileEntryDto entry, QString newName) = 0;
    // With a retry token the entry is deleted permanently even where the trash is used.
    virtual QCoro::Task<DeleteEntryResponseDto> deleteItem(
        FileRootDto root, FileEntryDto entry, std::optional<QString> permanentRetryToken)
        = 0;
    virtual QCoro::Task<FileEntryDto> createFolderIn(FileRootDto root, QString parentPath, QString name) = 0;
    // Policies are keyed by file id; a file without one conflicts when its name exists.
    virtual QCoro::Task<PrepareUploadResponseDto> prepareUpload(FileRootDto root, QString parentPath,
        QList<UploadFileMetadataDto> files, QMap<QString, UploadConflictPolicy> conflictPolicies,
        std::optional<QString> sessionId)
        = 0;
    // The stream must give exactly `size` bytes. Answers the stored file.
    virtual QCoro::Task<FileEntryDto> uploadFile(QString sessionId, QString fileId, QString token,
        QString contentType, qint64 size, std::unique_ptr<ByteStream> content,
        UploadProgressCallback onProgress, CancelTokenPtr cancel)
        = 0;
    virtual QCoro::Task<void> cancelUpload(QString sessionId) = 0;

    // History records of what the user did with a file of this source.
    virtual QCoro::Task<void> recordDownload(FileRootDto root, FileEntryDto entry) = 0;
    virtual QCoro::Task<void> recordSave(FileRootDto root, FileEntryDto entry, QString localPath) = 0;
    // Opens the file with this computer's application for it, else shows it in the file
    // manager; local sources only. Throws NoAppToOpenError when neither would.
    virtual QCoro::Task<void> openLocal(FileRootDto root, FileEntryDto entry) = 0;
};

} // namespace wendaro
