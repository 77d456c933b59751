/*
 * Runs the browser's file operations straight on this machine's shared roots and notes successful
 * changes in the activity history. An upload takes several calls: prepareUpload makes a temporary
 * file for each accepted file and keeps the targets in m_uploads under a session id, uploadFile
 * fills and commits one target, and cancelUpload drops what is left. Other calls can run whenever
 * a coroutine here is suspended, so an entry of m_uploads is copied or looked up again around a
 * co_await, not held across it. Failures are kept in an exception_ptr until the temporary files
 * are cleaned up, then thrown on.
 */
#include "hosting/local/local_file_source.h"

#include "core/files/no_app_to_open_error.h"
#include "core/platform/platform_channel_client.h"
#include "core/records/files_api/upload_conflict_dto.h"
#include "core/settings/settings_notifier.h"
#include "hosting/files/directory_listing.h"
#include "hosting/files/file_content.h"
#include "hosting/files/file_host_error.h"
#include "hosting/files/host_file_changes.h"
#include "hosting/files/path_lock.h"
#include "hosting/files/root_access_scope.h"
#include "hosting/files/upload_commit.h"
#include "hosting/files/upload_temp_file.h"
#include "hosting/local/local_streams.h"
#include "hosting/roots/shared_roots_access.h"
#include "transfers/api/remote_api_exception.h"
#include "transfers/history/recent_activity.h"

#include <QUuid>
#include <vector>

namespace wendaro {
namespace {

// The way the browser's token is polled by the host operations.
std::function<bool()> cancelCheckOf(CancelTokenPtr cancel)
{
    // The token is captured by value because the check can outlive its maker: tree() returns while
    // its walk still polls it.
    return [cancel] { return isCanceled(cancel); };
}

QString newSessionId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Parameters are taken by value so that they live in the coroutine's frame for as long as the
// removals take.
QCoro::Task<void> removeTempFiles(FileHostService service, QList<UploadTarget> targets)
{
    for (const UploadTarget& target : targets) {
        co_await removeTempUploadFile(service, target);
    }
}

RemoteApiException conflictsFailure(const QList<UploadConflictDto>& conflicts)
{
    // All conflicts travel in one exception, as an object with a "conflicts" array, so the user
    // can decide on them together instead of meeting one per attempt.
    JsonValue list = JsonValue::array();
    for (const UploadConflictDto& conflict : conflicts) {
        list.append(toMap(conflict));
    }
    JsonValue details = JsonValue::object();
    details.insert(QStringLiteral("conflicts"), std::move(list));
    return RemoteApiException(FileErrorCode::nameConflict,
        QStringLiteral("Upload conflicts require a decision"), std::move(details));
}

} // namespace

LocalFileSource::LocalFileSource(ProviderContainer& container)
    : m_container(container)
{
}

FileHostService LocalFileSource::service() const
{
    return createSharedRootsAccess(m_container);
}

QString LocalFileSource::displayName() const
{
    return thisDeviceLabel();
}

QCoro::Task<FileRootsResult> LocalFileSource::roots()
{
    const FileHostService hostService = service();
    const QList<SharedRoot> shared = listRoots(hostService);
    // Every root's time is read at once; tasks run as soon as they are made.
    std::vector<QCoro::Task<std::optional<qint64>>> times;
    times.reserve(size_t(shared.size()));
    for (const SharedRoot& root : shared) {
        times.push_back(rootModifiedMs(hostService, root.id));
    }
    FileRootsResult result;
    // Awaited in the order of the roots, so times[i] belongs to shared[i] whichever read ends
    // first. A root without a time is still listed, with an empty one.
    for (qsizetype i = 0; i < shared.size(); ++i) {
        const std::optional<qint64> modified = co_await std::move(times[size_t(i)]);
        result.roots.append(FileRootDto { shared[i].id, shared[i].displayName, modified });
    }
    result.canWrite = true;
    // Read after the awaits above, so the answer carries the setting as it is when the roots are
    // returned.
    result.deletesUseTrash = m_container.read(settingsProvider).state().useTrashForDeletes;
    co_return result;
}

QCoro::Task<FileListDto> LocalFileSource::list(QString rootId, QString relativePath, CancelTokenPtr cancel)
{
    // Arguments are named first: GCC 12 mishandles non-trivial temporaries of a co_await
    // expression, as it does closures.
    FileHostService hostService = service();
    std::function<bool()> cancelCheck = cancelCheckOf(std::move(cancel));
    co_return co_await listDirectory(
        std::move(hostService), std::move(rootId), std::move(relativePath), std::move(cancelCheck));
}

QCoro::Task<std::unique_ptr<FileEntryStream>> LocalFileSource::tree(
    FileRootDto root, FileEntryDto folder, CancelTokenPtr cancel)
{
    // Nothing is awaited here: the returned stream owns the walk, and entries are fetched as the
    // browser calls next().
    std::unique_ptr<FileEntryStream> stream = std::make_unique<TreeWalkStream>(
        walkTree(service(), root.id, folder.relativePath, cancelCheckOf(std::move(cancel))));
    co_return stream;
}

QCoro::Task<FileContentStream> LocalFileSource::readContent(
    FileRootDto root, FileEntryDto file, FileContentPurpose, CancelTokenPtr cancel)
{
    FileHostService hostService = service();
    // The opening takes no cancel token; the token goes to the stream, so a cancel during the
    // opening shows at the first next().
    FileContent content = co_await openFileForRead(std::move(hostService), root.id, file.relativePath);
    FileContentStream stream;
    stream.length = content.size;
    stream.chunks = std::make_unique<ContentReaderStream>(std::move(content.content), std::move(cancel));
    co_return stream;
}

QCoro::Task<FileEntryDto> LocalFileSource::rename(FileRootDto root, FileEntryDto entry, QString newName)
{
    FileHostService hostService = service();
    const FileEntryDto renamed
        = co_await renameEntryOnHost(std::move(hostService), root.id, entry.relativePath, std::move(newName));
    // The old path comes from the entry as it was before the call, since the renamed entry carries
    // the new one. A failed rename throws before this point and leaves no record.
    std::optional<QString> oldPath = entry.relativePath;
    QCoro::Task<void> recording = recordLocalActivity(
        m_container, root, renamed, RecentFileAction::rename, std::nullopt, std::move(oldPath));
    co_await recordQuietly(std::move(recording));
    co_return renamed;
}

QCoro::Task<FileEntryDto> LocalFileSource::createFolderIn(FileRootDto root, QString parentPath, QString name)
{
    FileHostService hostService = service();
    const FileEntryDto created = co_await createFolderOnHost(
        std::move(hostService), root.id, std::move(parentPath), std::move(name));
    QCoro::Task<void> recording
        = recordLocalActivity(m_container, root, created, RecentFileAction::createFolder);
    co_await recordQuietly(std::move(recording));
    co_return created;
}

QCoro::Task<DeleteEntryResponseDto> LocalFileSource::deleteItem(
    FileRootDto root, FileEntryDto entry, std::optional<QString> permanentRetryToken)
{
    // Any token counts: it only says that the user confirmed a permanent delete.
    const bool useTrash
        = !permanentRetryToken && m_container.read(settingsProvider).state().useTrashForDeletes;
    // With the trash setting on, no token gives trash and a token gives permanent; with it off,
    // both give permanent.
    const DeleteMode mode = useTrash ? DeleteMode::trash : DeleteMode::permanent;
    FileHostService hostService = service();
    const DeleteResult deleted
        = co_await deleteEntryOnHost(std::move(hostService), root.id, entry.relativePath, mode);
    // The record follows the mode the host reports back, not the one asked for, and names the
    // entry as it was before the delete.
    const RecentFileAction action
        = deleted.mode == DeleteMode::trash ? RecentFileAction::trash : RecentFileAction::delete_;
    QCoro::Task<void> recording = recordLocalActivity(m_container, root, entry, action);
    co_await recordQuietly(std::move(recording));
    co_return DeleteEntryResponseDto { deleted.deletedPath, enumName(deleted.mode) };
}

// Prepares the whole request or nothing: targets are collected in local variables, and the session
// is touched once every file has succeeded. One failing file therefore removes the temporary files
// of this call and leaves an existing session as it was.
QCoro::Task<PrepareUploadResponseDto> LocalFileSource::prepareUpload(FileRootDto root, QString parentPath,
    QList<UploadFileMetadataDto> files, QMap<QString, UploadConflictPolicy> conflictPolicies,
    std::optional<QString> sessionId)
{
    QString session = sessionId.value_or(QString());
    // A session is continued if its id is known and belongs to the same root; an id made for one
    // root but sent with another gets a fresh session. The iterator is used before the first
    // co_await, while it is still valid.
    const auto known = m_uploads.constFind(session);
    if (!sessionId || known == m_uploads.constEnd() || known->root.id != root.id) {
        session = newSessionId();
    }
    const FileHostService hostService = service();
    QMap<QString, UploadTarget> prepared;
    // Targets of a file id announced again later in the same request: the later one counts.
    QList<UploadTarget> superseded;
    QList<UploadConflictDto> conflicts;
    std::exception_ptr failure;
    try {
        for (const UploadFileMetadataDto& file : files) {
            std::optional<UploadConflictPolicy> policy;
            // No entry in the map leaves the policy empty, which means the user has not decided
            // about this file yet.
            if (const auto found = conflictPolicies.constFind(file.id);
                found != conflictPolicies.constEnd()) {
                policy = *found;
            }
            try {
                // Capturing by reference is fine because the call is awaited within this pass of
                // the loop, while file and policy still exist. The lock on the parent folder
                // covers one file at a time, so other work on that folder may come between two
                // files.
                auto prepare = [&]() {
                    return prepareUploadTarget(
                        hostService, root.id, parentPath, file.name, policy, file.size);
                };
                const UploadTarget uploadTarget = co_await runPathLocked(root.id, parentPath, prepare);
                if (const auto earlier = prepared.constFind(file.id); earlier != prepared.constEnd()) {
                    superseded.append(*earlier);
                }
                prepared.insert(file.id, uploadTarget);
            } catch (const FileHostError& error) {
                // An undecided name conflict is noted and the loop goes on; other errors, or a
                // conflict despite a policy, end the request. With three files of which two exist
                // undecided, the answer lists two conflicts, and the third file's temporary file
                // is removed below.
                if (error.errorCode() != FileErrorCode::nameConflict || policy) {
                    throw;
                }
                conflicts.append(UploadConflictDto { file.id, file.name, QStringLiteral("exists") });
            }
        }
        // Thrown inside the try so that conflicts take the same cleanup path as other failures.
        if (!conflicts.isEmpty()) {
            throw conflictsFailure(conflicts);
        }
    } catch (...) {
        // C++ allows no co_await inside a catch block, so the exception is stored and the cleanup
        // is done after it.
        failure = std::current_exception();
    }
    if (failure) {
        const QList<UploadTarget> made = prepared.values() + superseded;
        co_await removeTempFiles(hostService, made);
        std::rethrow_exception(failure);
    }
    // Makes the session if it is new or was canceled during the awaits above, hence the root is
    // set again. The reference may dangle once another call changes m_uploads, so its last use
    // must stay before the next co_await.
    UploadSession& target = m_uploads[session];
    target.root = root;
    PrepareUploadResponseDto response;
    response.sessionId = session;
    // A file id announced again in its session replaces its earlier target, whose temporary
    // file would otherwise stay behind.
    QList<UploadTarget> replaced = superseded;
    for (auto it = prepared.constBegin(); it != prepared.constEnd(); ++it) {
        if (const auto earlier = target.targets.constFind(it.key()); earlier != target.targets.constEnd()) {
            replaced.append(*earlier);
        }
        target.targets.insert(it.key(), it.value());
        // The file id is repeated in the answer; uploadFile later expects a token equal to it.
        response.files.insert(it.key(), PreparedUploadFileDto { it.key(), it.value().targetName });
    }
    // Old temporary files go after the session points to the new targets, so a call that runs
    // during the removal does not pick up a target whose file is being deleted.
    co_await removeTempFiles(hostService, replaced);
    co_return response;
}

// Pulls the content chunk by chunk into the target's temporary file while root access is held. The
// content is passed by reference, so the caller must keep the stream alive until this task has
// finished; uploadFile does so by awaiting it.
QCoro::Task<void> LocalFileSource::writeUploadContent(FileHostService hostService, UploadTarget target,
    qint64 declaredSize, ByteStream& content, UploadProgressCallback onProgress, CancelTokenPtr cancel)
{
    // The lambda is itself a coroutine that uses this frame through references, so it has to
    // complete within the await at the end of the method.
    auto write = [&](const SharedRoot&, const QString& rootRealPath) -> QCoro::Task<void> {
        UploadTempFile file = co_await UploadTempFile::open(hostService, rootRealPath, target);
        std::exception_ptr failure;
        try {
            qint64 written = 0;
            for (;;) {
                std::optional<QByteArray> chunk = co_await content.next();
                if (!chunk) {
                    break;
                }
                // Checked once the chunk has arrived and before it is written, so a cancel drops
                // that chunk.
                if (isCanceled(cancel)) {
                    throw FileHostError(FileErrorCode::canceled);
                }
                // Progress gets the running total: with a declared size of 364544, chunks of
                // 262144 and 102400 bytes report 262144, then 364544.
                written += chunk->size();
                QCoro::Task<void> writing = file.write(std::move(*chunk));
                co_await writing;
                if (onProgress) {
                    onProgress(written, declaredSize);
                }
            }
            // Reached when the content ended normally; a failure in finishing goes through the
            // same close as a failed write.
            co_await file.finish();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The file is closed before the exception reaches uploadFile, which then removes it.
            co_await file.close();
            std::rethrow_exception(failure);
        }
    };
    co_await withRootAccess(hostService, target.rootId, write);
}

QCoro::Task<FileEntryDto> LocalFileSource::uploadFile(QString sessionId, QString fileId, QString token,
    QString, qint64 size, std::unique_ptr<ByteStream> content, UploadProgressCallback onProgress,
    CancelTokenPtr cancel)
{
    const auto session = m_uploads.constFind(sessionId);
    // An unknown session, a file not waiting in it and a wrong token all give the same error.
    if (session == m_uploads.constEnd() || !session->targets.contains(fileId) || token != fileId) {
        throw FileHostError(FileErrorCode::tokenInvalid);
    }
    // Copied out before the first co_await, because a cancel or another upload may change
    // m_uploads while the content is written.
    const UploadTarget target = session->targets.value(fileId);
    const FileHostService hostService = service();
    std::optional<FileEntryDto> stored;
    std::exception_ptr failure;
    try {
        co_await writeUploadContent(
            hostService, target, size, *content, std::move(onProgress), std::move(cancel));
        stored = co_await commitUpload(hostService, target);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Just the temporary file goes. The target stays in the session, so the file is still
        // listed as pending until it is prepared again or the session is canceled.
        co_await removeTempUploadFile(hostService, target);
        std::rethrow_exception(failure);
    }
    // The session may have been canceled meanwhile: then nothing is recorded.
    if (const auto current = m_uploads.find(sessionId); current != m_uploads.end()) {
        current->targets.remove(fileId);
        // The root is copied before the erase, which invalidates the iterator. The session ends
        // with its last file: of two uploads the first leaves it in place and the second erases
        // it, both before the history is awaited.
        const FileRootDto root = current->root;
        if (current->targets.isEmpty()) {
            m_uploads.erase(current);
        }
        QCoro::Task<void> recording
            = recordLocalActivity(m_container, root, *stored, RecentFileAction::upload);
        co_await recordQuietly(std::move(recording));
    }
    co_return *stored;
}

QCoro::Task<void> LocalFileSource::cancelUpload(QString sessionId)
{
    const auto session = m_uploads.find(sessionId);
    // An unknown id is no error, so canceling twice or after the last file does nothing.
    if (session == m_uploads.end()) {
        co_return;
    }
    // The targets are copied and the session erased before the first co_await. A new uploadFile is
    // then refused at once, and one already running finds no session at its end and records
    // nothing.
    const QList<UploadTarget> targets = session->targets.values();
    m_uploads.erase(session);
    FileHostService hostService = service();
    co_await removeTempFiles(std::move(hostService), targets);
}

QCoro::Task<void> LocalFileSource::recordDownload(FileRootDto root, FileEntryDto entry)
{
    co_await recordLocalDownload(m_container, std::move(root), std::move(entry));
}

QCoro::Task<void> LocalFileSource::recordSave(FileRootDto root, FileEntryDto entry, QString localPath)
{
    co_await recordLocalSave(m_container, std::move(root), std::move(entry), std::move(localPath));
}

QCoro::Task<void> LocalFileSource::openLocal(FileRootDto root, FileEntryDto entry)
{
    QString path;
    // Tries an application first and falls back to showing the file in the file manager; the error
    // below is raised if both fail. The path is kept outside the lambda because that error needs
    // it after the access has ended.
    auto open = [&path](const HostEntry& file, const SharedRoot&) -> QCoro::Task<bool> {
        path = file.path;
        if (co_await openLocalFile(file.path)) {
            co_return true;
        }
        co_return co_await revealInFinder(file.path);
    };
    FileHostService hostService = service();
    const bool shown = co_await withRootFile(std::move(hostService), root.id, entry.relativePath, open);
    if (!shown) {
        throw NoAppToOpenError(path);
    }
    co_await recordLocalActivity(m_container, root, entry, RecentFileAction::openLocal);
}

QStringList LocalFileSource::pendingUploadFiles(const QString& sessionId) const
{
    // An unknown session gives an empty list, as value() then returns an empty session; the ids
    // come sorted, being keys of a QMap.
    return m_uploads.value(sessionId).targets.keys();
}

} // namespace wendaro
