#pragma once

#include "core/enums/recent_file_action.h"
#include "core/files/file_source.h"
#include "core/providers/provider_container.h"
#include "core/records/device.h"
#include "core/records/favorite_device.h"
#include "transfers/api/paired_connection.h"
#include "transfers/remote/upload_session_target.h"

#include <functional>
#include <optional>
#include <QHash>

namespace wendaro {

class RemoteApiClient;

// Makes sure the pairing with the device still holds, pairing again when needed, and
// fetches its shared roots; nothing when no pairing could be had. Pairing lives above the
// transfers, so whoever makes a remote source hands this step in.
using ReconnectStep
    = std::function<QCoro::Task<std::optional<PairedConnection>>(RemoteApiClient& client, Device device)>;

// For a source that works on a pairing made beforehand (benchmarks, tests): it never reconnects,
// so its roots fail as "unpaired".
ReconnectStep noReconnect();

// The shared roots of one paired host, each operation one files API request. Changes and
// transfers are recorded as outgoing history; listings, trees and reads are not. A failed
// history record never fails the operation that made it.
class RemoteFileSource : public FileSource {
public:
    RemoteFileSource(ProviderContainer& container, Device device, FavoriteDevice favorite,
        ReconnectStep reconnect, QHash<QString, UploadSessionTarget> uploadSessions = {});

    QString displayName() const override;
    bool isLocal() const override { return false; }
    DeviceType deviceType() const override { return m_favorite.deviceType; }
    std::optional<Device> peerDevice() const override { return m_device; }

    // Reconnects (see ReconnectStep) and refreshes the stored favourite; fails with
    // "unpaired" when no pairing could be had.
    QCoro::Task<FileRootsResult> roots() override;
    QCoro::Task<FileListDto> list(QString rootId, QString relativePath, CancelTokenPtr cancel) override;
    QCoro::Task<std::unique_ptr<FileEntryStream>> tree(
        FileRootDto root, FileEntryDto folder, CancelTokenPtr cancel) override;
    // Always asks for the purpose "download", the only one hosts know.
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
    // Forgets the session here even when the host's cancel fails.
    QCoro::Task<void> cancelUpload(QString sessionId) override;
    QCoro::Task<void> recordDownload(FileRootDto root, FileEntryDto entry) override;
    QCoro::Task<void> recordSave(FileRootDto root, FileEntryDto entry, QString localPath) override;
    // Remote files are opened through a downloaded copy; this always fails.
    QCoro::Task<void> openLocal(FileRootDto root, FileEntryDto entry) override;

    const FavoriteDevice& favorite() const { return m_favorite; }
    const QHash<QString, UploadSessionTarget>& uploadSessions() const { return m_uploadSessions; }

private:
    QCoro::Task<void> record(RecentFileAction action, FileRootDto root, FileEntryDto entry,
        std::optional<QString> localPath = std::nullopt,
        std::optional<QString> oldRelativePath = std::nullopt);
    // The same, swallowing any failure of the history.
    QCoro::Task<void> recordQuietly(RecentFileAction action, FileRootDto root, FileEntryDto entry,
        std::optional<QString> oldRelativePath = std::nullopt);

    ProviderContainer& m_container;
    Device m_device;
    FavoriteDevice m_favorite;
    ReconnectStep m_reconnect;
    QHash<QString, UploadSessionTarget> m_uploadSessions;
};

} // namespace wendaro
