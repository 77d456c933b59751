/*
 * Carries out file operations on a paired host through the RemoteApiClient, which is fetched from
 * the container for each request. The requests use m_device and m_favorite, and roots() replaces
 * the latter after reconnecting, so later calls work with the renewed pairing. Operations that
 * change something await the host first and then record what it answered, so a failed request
 * leaves no history. Uploads share m_uploadSessions: prepareUpload fills it, uploadFile works it
 * off and cancelUpload drops a session.
 */
#include "transfers/remote/remote_file_source.h"

#include "core/files/unsupported_operation_error.h"
#include "transfers/api/remote_api_client.h"
#include "transfers/history/recent_activity.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

namespace wendaro {

// Sessions passed in let uploadFile find the root of uploads that this object did not prepare
// itself. The container is held by reference and must outlive the source.
RemoteFileSource::RemoteFileSource(ProviderContainer& container, Device device, FavoriteDevice favorite,
    ReconnectStep reconnect, QHash<QString, UploadSessionTarget> uploadSessions)
    : m_container(container)
    , m_device(std::move(device))
    , m_favorite(std::move(favorite))
    , m_reconnect(std::move(reconnect))
    , m_uploadSessions(std::move(uploadSessions))
{
}

ReconnectStep noReconnect()
{
    // The lambda captures nothing, which matters for a coroutine: captures live in the closure,
    // not in the coroutine's frame, and would be gone if the closure ended first.
    return [](RemoteApiClient&, Device) -> QCoro::Task<std::optional<PairedConnection>> {
        co_return std::nullopt;
    };
}

QString RemoteFileSource::displayName() const
{
    return shownName(m_favorite);
}

QCoro::Task<FileRootsResult> RemoteFileSource::roots()
{
    RemoteApiClient& client = m_container.read(remoteApiClientProvider);
    auto reconnected = m_reconnect(client, m_device);
    const std::optional<PairedConnection> connection = co_await reconnected;
    // Thrown before the assignment below, so a failed reconnect leaves the favourite as it was.
    if (!connection)
        throw RemoteApiException(FileErrorCode::unpaired, currentTranslations()->errors().notPaired());
    m_favorite = connection->favorite;
    FileRootsResult result { connection->rootsResponse.roots, connection->rootsResponse.canWrite,
        connection->rootsResponse.deletesUseTrash };
    co_return result;
}

QCoro::Task<FileListDto> RemoteFileSource::list(QString rootId, QString relativePath, CancelTokenPtr cancel)
{
    RemoteApiClient& client = m_container.read(remoteApiClientProvider);
    FileListDto listing = co_await client.listFolder(m_device, m_favorite, rootId, relativePath, cancel);
    co_return listing;
}

QCoro::Task<std::unique_ptr<FileEntryStream>> RemoteFileSource::tree(
    FileRootDto root, FileEntryDto folder, CancelTokenPtr cancel)
{
    RemoteApiClient& client = m_container.read(remoteApiClientProvider);
    std::unique_ptr<FileEntryStream> files
        = co_await client.streamTree(m_device, m_favorite, root.id, folder.relativePath, cancel);
    co_return files;
}

// Opening the content adds nothing to the history; an entry for a download or a save comes from
// recordDownload or recordSave.
QCoro::Task<FileContentStream> RemoteFileSource::readContent(
    FileRootDto root, FileEntryDto file, FileContentPurpose, CancelTokenPtr cancel)
{
    RemoteApiClient& client = m_container.read(remoteApiClientProvider);
    RemoteContentResponse response = co_await client.openContent(
        m_device, m_favorite, root.id, file.relativePath, FileContentPurpose::download, cancel);
    FileContentStream content { std::move(response.body), response.contentLength };
    co_return content;
}

QCoro::Task<FileEntryDto> RemoteFileSource::rename(FileRootDto root, FileEntryDto entry, QString newName)
{
    RemoteApiClient& client = m_container.read(remoteApiClientProvider);
    const FileEntryDto renamed
        = co_await client.renameRemoteEntry(m_device, m_favorite, root.id, entry.relativePath, newName);
    // The host's answer supplies the new path and the entry passed in still holds the old one. For
    // "docs/a.txt" renamed to "b.txt", an answer with "docs/b.txt" is recorded with "docs/a.txt"
    // as the old path.
    co_await recordQuietly(RecentFileAction::rename, root, renamed, entry.relativePath);
    co_return renamed;
}

QCoro::Task<DeleteEntryResponseDto> RemoteFileSource::deleteItem(
    FileRootDto root, FileEntryDto entry, std::optional<QString> permanentRetryToken)
{
    RemoteApiClient& client = m_container.read(remoteApiClientProvider);
    const DeleteEntryResponseDto answer = co_await client.deleteRemoteEntry(
        m_device, m_favorite, root.id, entry.relativePath, permanentRetryToken);
    // The host reports what it really did, so the history follows its answer and not the request.
    // Any mode other than exactly "trash" is recorded as a deletion.
    const RecentFileAction action
        = answer.mode == QLatin1String("trash") ? RecentFileAction::trash : RecentFileAction::delete_;
    co_await recordQuietly(action, root, entry);
    co_return answer;
}

QCoro::Task<FileEntryDto> RemoteFileSource::createFolderIn(FileRootDto root, QString parentPath, QString name)
{
    RemoteApiClient& client = m_container.read(remoteApiClientProvider);
    const FileEntryDto folder
        = co_await client.createRemoteFolder(m_device, m_favorite, root.id, parentPath, name);
    // Records the folder the host returned, so its name and path are the host's, not put together
    // from parentPath and name.
    co_await recordQuietly(RecentFileAction::createFolder, root, folder);
    co_return folder;
}

QCoro::Task<PrepareUploadResponseDto> RemoteFileSource::prepareUpload(FileRootDto root, QString parentPath,
    QList<UploadFileMetadataDto> files, QMap<QString, UploadConflictPolicy> conflictPolicies,
    std::optional<QString> sessionId)
{
    RemoteApiClient& client = m_container.read(remoteApiClientProvider);
    const PrepareUploadResponseDto answer = co_await client.prepareRemoteUpload(
        m_device, m_favorite, root.id, parentPath, files, conflictPolicies, sessionId);
    // Looked up by the id in the answer, since the sessionId argument may be absent. Preparing
    // more files for a known session adds to its pending ids and keeps the root stored first: a
    // and b, then c, leaves a, b and c pending.
    auto session = m_uploadSessions.find(answer.sessionId);
    if (session == m_uploadSessions.end())
        session = m_uploadSessions.insert(answer.sessionId, UploadSessionTarget { root, {} });
    // Only ids the host answered with become pending; a file missing from the answer would
    // otherwise keep the session open, as no upload would remove it.
    for (auto it = answer.files.cbegin(); it != answer.files.cend(); ++it)
        session->pendingFileIds.insert(it.key());
    co_return answer;
}

QCoro::Task<FileEntryDto> RemoteFileSource::uploadFile(QString sessionId, QString fileId, QString token,
    QString contentType, qint64 size, std::unique_ptr<ByteStream> content, UploadProgressCallback onProgress,
    CancelTokenPtr cancel)
{
    RemoteApiClient& client = m_container.read(remoteApiClientProvider);
    // When this throws, the code below is skipped: the file id stays pending and the session
    // remains for another attempt.
    const FileEntryDto stored = co_await client.uploadFileContent(m_device, m_favorite, sessionId, fileId,
        token, contentType, size, std::move(content), std::move(onProgress), cancel);
    // Looked up after the await: other uploads of the session may have finished meanwhile.
    const auto session = m_uploadSessions.find(sessionId);
    // A session cancelled or already used up is no longer found; the stored file is then returned
    // without a history entry.
    if (session != m_uploadSessions.end()) {
        // Copied because the erase below ends the session's data, while the root is still needed
        // for the record. With a and b pending, finishing a leaves b, and finishing b removes the
        // session.
        const FileRootDto root = session->root;
        session->pendingFileIds.remove(fileId);
        if (session->pendingFileIds.isEmpty())
            m_uploadSessions.erase(session);
        co_await recordQuietly(RecentFileAction::upload, root, stored);
    }
    co_return stored;
}

QCoro::Task<void> RemoteFileSource::cancelUpload(QString sessionId)
{
    // Removed before the request, so an upload that completes while the cancel is under way finds
    // no session and is not recorded.
    m_uploadSessions.remove(sessionId);
    RemoteApiClient& client = m_container.read(remoteApiClientProvider);
    co_await client.cancelRemoteUpload(m_device, m_favorite, sessionId);
}

QCoro::Task<void> RemoteFileSource::recordDownload(FileRootDto root, FileEntryDto entry)
{
    // Uses record and not recordQuietly: here recording is the whole operation, so its failure
    // reaches the caller. The same holds for recordSave.
    co_await record(RecentFileAction::download, root, entry);
}

QCoro::Task<void> RemoteFileSource::recordSave(FileRootDto root, FileEntryDto entry, QString localPath)
{
    co_await record(RecentFileAction::save, root, entry, localPath);
}

QCoro::Task<void> RemoteFileSource::openLocal(FileRootDto, FileEntryDto)
{
    // Files of a paired device are opened from a downloaded copy.
    throw UnsupportedOperationError(QStringLiteral("Remote open is not supported"));
    // Never reached, but it makes this function a coroutine. The exception is therefore kept in
    // the task and appears when the task is awaited, not at the call.
    co_return;
}

QCoro::Task<void> RemoteFileSource::record(RecentFileAction action, FileRootDto root, FileEntryDto entry,
    std::optional<QString> localPath, std::optional<QString> oldRelativePath)
{
    // The entry is made out to the favourite held at this moment, so after roots() it carries the
    // renewed alias and fingerprint.
    co_await recordOutgoingActivity(m_container, m_favorite, root, entry, action, localPath, oldRelativePath);
}

QCoro::Task<void> RemoteFileSource::recordQuietly(
    RecentFileAction action, FileRootDto root, FileEntryDto entry, std::optional<QString> oldRelativePath)
{
    // The namespace is needed because this member hides the free function of the same name. An
    // exception from record stays in its task until the free function awaits it inside its try
    // block.
    co_await wendaro::recordQuietly(record(action, root, entry, std::nullopt, oldRelativePath));
}

} // namespace wendaro
