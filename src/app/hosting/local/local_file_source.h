#pragma once

#include "core/files/file_source.h"
#include "core/providers/provider_container.h"
#include "hosting/files/file_host_service.h"
#include "hosting/files/upload_target.h"

#include <QHash>
#include <QMap>

namespace wendaro {

// The token with which the browser asks again for a permanent delete after the trash failed.
inline constexpr char kPermanentDeleteRetryToken[] = "kjyus-akpgeyxzj";

// This computer's own shared roots as a browser source: the host file operations called
// directly (no HTTP, pairing, rate limit or location check), each with a FileHostService
// built from the settings of that moment, their changes serialised with the server's on
// the one process-wide folder chain. Failures are the host's FileHostError codes, plus
// "token-invalid" and "canceled" of uploads and the RemoteApiException "name-conflict" of a
// preparation with undecided conflicts. Changes are recorded in the history as local.
// Upload sessions live in memory and belong to this source alone.
class LocalFileSource : public FileSource {
public:
    explicit LocalFileSource(ProviderContainer& container);

    QString displayName() const override;
    bool isLocal() const override { return true; }
    DeviceType deviceType() const override { return DeviceType::thisDevice; }
    std::optional<Device> peerDevice() const override { return std::nullopt; }

    QCoro::Task<FileRootsResult> roots() override;
    QCoro::Task<FileListDto> list(QString rootId, QString relativePath, CancelTokenPtr cancel) override;
    QCoro::Task<std::unique_ptr<FileEntryStream>> tree(
        FileRootDto root, FileEntryDto folder, CancelTokenPtr cancel) override;
    QCoro::Task<FileContentStream> readContent(
        FileRootDto root, FileEntryDto file, FileContentPurpose purpose, CancelTokenPtr cancel) override;
    QCoro::Task<FileEntryDto> rename(FileRootDto root, FileEntryDto entry, QString newName) override;
    QCoro::Task<DeleteEntryResponseDto> deleteItem(
        FileRootDto root, FileEntryDto entry, std::optional<QString> permanentRetryToken) override;
    QCoro::Task<FileEntryDto> createFolderIn(FileRootDto root, QString parentPath, QString name) override;
    QCoro::Task<PrepareUploadResponseDto> prepareUpload(FileRootDto root, QString parentPath,
        QList<UploadFileMetadataDto> files, QMap<QString, UploadConflictPolicy> conflictPolicies,
        std::optional<QString> sessionId) override;
    QCoro::Task<FileEntryDto> uploadFile(QString sessionId, QString fileId, QString token,
        QString contentType, qint64 size, std::unique_ptr<ByteStream> content,
        UploadProgressCallback onProgress, CancelTokenPtr cancel) override;
    QCoro::Task<void> cancelUpload(QString sessionId) override;

    QCoro::Task<void> recordDownload(FileRootDto root, FileEntryDto entry) override;
    QCoro::Task<void> recordSave(FileRootDto root, FileEntryDto entry, QString localPath) override;
    QCoro::Task<void> openLocal(FileRootDto root, FileEntryDto entry) override;

    // The files of a session still waiting for their content (for tests and the upload page).
    QStringList pendingUploadFiles(const QString& sessionId) const;

private:
    struct UploadSession {
        FileRootDto root;
        QMap<QString, UploadTarget> targets; // by file id
    };

    FileHostService service() const;
    QCoro::Task<void> writeUploadContent(FileHostService service, UploadTarget target, qint64 declaredSize,
        ByteStream& content, UploadProgressCallback onProgress, CancelTokenPtr cancel);

    ProviderContainer& m_container;
    QHash<QString, UploadSession> m_uploads;
};

} // namespace wendaro
