/*
 * Receives files from paired devices: a prepare request reserves target names and creates
 * temporary files, content requests fill them one at a time and commit them, and a cancel request,
 * a server stop or idle time clears away what is unfinished. The requests are coroutines that
 * share the tables of sessions, reserved names and canceled marks, so whatever was checked before
 * a co_await may have changed after it. Sessions and files are held by shared pointers, which lets
 * a request finish with one that has already left the tables. Each reserved name has to be given
 * back on whichever path its file ends.
 */
#include "hosting/uploads/upload_receiver.h"

#include "core/files/file_error_code.h"
#include "core/json/json_value.h"
#include "core/records/files_api/cancel_upload_request_dto.h"
#include "core/records/files_api/prepare_upload_request_dto.h"
#include "core/records/files_api/prepare_upload_response_dto.h"
#include "core/records/files_api/upload_conflict_dto.h"
#include "hosting/checks/file_host_error_response.h"
#include "hosting/checks/files_request_checks.h"
#include "hosting/checks/pairing_check.h"
#include "hosting/files/file_host_error.h"
#include "hosting/files/file_system_error.h"
#include "hosting/files/host_paths.h"
#include "hosting/files/path_lock.h"
#include "hosting/files/root_access_scope.h"
#include "hosting/files/upload_commit.h"
#include "hosting/files/upload_temp_file.h"
#include "hosting/http/api_responses.h"
#include "hosting/http/request_limits.h"
#include "hosting/uploads/active_uploads_notifier.h"

#include <deque>
#include <QUuid>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace wendaro {

// The temporary files of expired sessions, waiting for their removal: a session's targets
// move here when it expires, so the clean-up needs no more than the sessions held.
struct ExpiredUploadFiles {
    // Carries its own file service, so the clean-up needs nothing from the receiver that queued
    // it.
    struct Batch {
        FileHostService service;
        QString rootId;
        std::vector<UploadTarget> targets;
    };
    std::deque<Batch> batches;
    std::optional<CompletionSignal> draining; // while the clean-up runs
    size_t removed = 0; // by the clean-up under way
};

namespace {

// Numbers run from 2 to 9999, which makes 9998 variants of one name.
constexpr int kMaxKeepBothNumber = 9999;

// After a clean-up of at least this many files the heap's free pages go back to the system:
// thousands of small records freed at once otherwise stay with the process.
constexpr size_t kReturnMemoryAfterRemovals = 1000;

// Removes the expired sessions' files, one session after another, until none is left.
QCoro::Task<void> removeExpiredFiles(std::shared_ptr<ExpiredUploadFiles> expired)
{
    // The queue is looked at again after each wait, so batches that expire meanwhile are taken by
    // this same run.
    while (!expired->batches.empty()) {
        ExpiredUploadFiles::Batch batch = std::move(expired->batches.front());
        expired->batches.pop_front();
        // Counted before the targets are moved into the call below.
        expired->removed += batch.targets.size();
        QCoro::Task<void> removing = removeTempUploadFiles(
            std::move(batch.service), std::move(batch.rootId), std::move(batch.targets));
        co_await removing;
    }
    expired->batches = {};
#if defined(__GLIBC__)
    if (expired->removed >= kReturnMemoryAfterRemovals) {
        ::malloc_trim(0);
    }
#endif
    expired->removed = 0;
    // The signal leaves the shared state before it completes, so code resumed by it sees no
    // clean-up under way and a new one can start.
    CompletionSignal done = *std::exchange(expired->draining, std::nullopt);
    done.complete();
}

HttpResponse sessionInvalidResponse()
{
    return errorResponse(
        409, fileErrorCodeName(FileErrorCode::sessionInvalid), QStringLiteral("Upload session is invalid"));
}

HttpResponse canceledResponse(const QString& message = QStringLiteral("Upload was canceled"))
{
    return errorResponse(409, fileErrorCodeName(FileErrorCode::canceled), message);
}

// Serves both an empty file list and one that would take the session past kMaxUploadSessionFiles.
HttpResponse noFilesResponse()
{
    return errorResponse(
        400, fileErrorCodeName(FileErrorCode::invalidName), QStringLiteral("No upload files supplied"));
}

HttpResponse duplicateIdsResponse()
{
    return errorResponse(
        400, fileErrorCodeName(FileErrorCode::invalidName), QStringLiteral("Duplicate upload file IDs"));
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Nothing means that the sender has made no decision for this file; a name clash is then reported
// back to it instead of being settled here.
std::optional<UploadConflictPolicy> conflictPolicyOf(
    const PrepareUploadRequestDto& body, const QString& fileId)
{
    const auto found = body.conflictPolicies.constFind(fileId);
    if (found == body.conflictPolicies.constEnd()) {
        return std::nullopt;
    }
    return enumFromName(UploadConflictPolicy {}, *found);
}

// "stem (n).ext" for the first n from 2 at which `isTaken` is false.
QString firstKeepBothVariant(const QString& name, const std::function<bool(const QString&)>& isTaken)
{
    // For "photo.jpg" the extension ".jpg" leaves the stem "photo", and the first candidate is
    // "photo (2).jpg". With an empty extension the number goes at the end.
    const QString extension = nameExtensionWithDot(name);
    const QString stem = name.left(name.size() - extension.size());
    for (int n = 2; n <= kMaxKeepBothNumber; ++n) {
        const QString candidate
            = stem + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + extension;
        if (!isTaken(candidate)) {
            return candidate;
        }
    }
    // With no number left the caller gets the same error as for a clash.
    throw FileHostError(FileErrorCode::nameConflict);
}

Device senderOf(const FavoriteDevice& device, const QString& remoteAddress)
{
    Device sender;
    sender.ip = remoteAddress;
    sender.port = device.port;
    sender.fingerprint = device.fingerprint;
    sender.alias = shownName(device);
    sender.deviceModel = device.deviceModel;
    sender.deviceType = device.deviceType;
    return sender;
}

ActiveUploadFile activeFileOf(const QString& fileId, const UploadSessionFile& file)
{
    return ActiveUploadFile { fileId, file.target.targetName, file.metadata.size, 0,
        ActiveUploadFileStatus::queued };
}

// How a reception ended, for the answer and the clean-up.
enum class ReceptionFailure { none, fileHost, fileSystem, other };

// A failed write of the received bytes: the disk's own refusals keep their codes, which tell
// the sender why; any other file-system failure is the upload that could not be saved.
HttpResponse writeFailedResponse(const QString& code)
{
    if (code != fileErrorCodeName(FileErrorCode::writeFailed)) {
        return fileHostErrorResponse(code);
    }
    return errorResponse(500, code, QStringLiteral("Upload could not be saved"));
}

} // namespace

// The null characters keep the parts apart: without them, folder "ab" with name "c" and folder "a"
// with name "bc" would give the same key.
QString uploadTargetKey(const QString& rootId, const QString& parentPath, const QString& name)
{
    return rootId + QChar(u'\0') + parentPath + QChar(u'\0') + name;
}

UploadReceiver::UploadReceiver(ProviderContainer& container, FilesApiServices services,
    RateLimiter& writesLimiter, std::function<void()> expireState)
    : m_container(container)
    , m_services(std::move(services))
    , m_writesLimiter(writesLimiter)
    , m_expireState(std::move(expireState))
    , m_expiredFiles(std::make_shared<ExpiredUploadFiles>())
{
}

ActiveUploadsNotifier& UploadReceiver::activeUploads()
{
    return m_container.read(activeUploadsProvider);
}

// Builds the key from the target's own three parts, just as prepareFile() does when it reserves,
// so both sides must keep using targetName and not the name the sender asked for.
void UploadReceiver::releaseReservedTarget(const UploadTarget& target)
{
    m_reservedTargets.remove(uploadTargetKey(target.rootId, target.parentPath, target.targetName));
}

// Gives back the two things prepareFile() took for each file, the reserved name and the temporary
// file. A prepare request that is refused after this work has begun must come through here, or the
// names would stay blocked.
QCoro::Task<void> UploadReceiver::undoPrepared(QList<PreparedFile> prepared)
{
    for (const PreparedFile& entry : prepared) {
        releaseReservedTarget(entry.file->target);
        co_await removeTempUploadFile(m_services.createSharedRootsAccess(), entry.file->target);
    }
}

// Creates the temporary file for one announced file and reserves its final name. The reference
// parameters are used after suspensions, so the caller has to keep them alive until the task ends;
// handleUploadPrepare() holds them in its own frame.
QCoro::Task<std::shared_ptr<UploadSessionFile>> UploadReceiver::prepareFile(const QString& rootId,
    const QString& parentPath, const UploadFileMetadataDto& metadata,
    std::optional<UploadConflictPolicy> policy, bool reserved)
{
    QSet<QString> tried;
    // Looks at reservations and earlier tries, not at the disk; a clash with an existing file
    // comes up in prepareUploadTarget().
    const auto isTaken = [&](const QString& name) {
        return tried.contains(name) || m_reservedTargets.contains(uploadTargetKey(rootId, parentPath, name));
    };
    QString wanted = reserved ? firstKeepBothVariant(metadata.name, isTaken) : metadata.name;
    // A name reserved by another request while this one prepared moves on to the next free
    // variant; every name is tried once, so the loop ends.
    for (;;) {
        tried.insert(wanted);
        const FileHostService service = m_services.createSharedRootsAccess();
        const UploadTarget target = co_await runPathLocked(rootId, parentPath, [&]() {
            return prepareUploadTarget(service, rootId, parentPath, wanted, policy, metadata.size);
        });
        // Uses the name in the returned target, which may differ from the wanted one.
        const QString key = uploadTargetKey(target.rootId, target.parentPath, target.targetName);
        if (!m_reservedTargets.contains(key)) {
            // No co_await lies between the check and this insert, so no other coroutine on the
            // same thread can reserve the name in between.
            m_reservedTargets.insert(key);
            auto file = std::make_shared<UploadSessionFile>();
            file->metadata = metadata;
            file->target = target;
            // The sender must repeat this token with the content; it is cleared as soon as a
            // reception starts.
            file->token = newUuid();
            co_return file;
        }
        // Another request took this name during the wait, so the temporary file made for it goes
        // and the search continues from the sender's original name.
        tried.insert(target.targetName);
        co_await removeTempUploadFile(service, target);
        wanted = firstKeepBothVariant(metadata.name, isTaken);
    }
}

// Works on an all-or-nothing basis: files are prepared one by one, and a single conflict or
// failure undoes them all. The session and its displayed state change after the last refusal has
// been ruled out, so a refused request leaves both as they were.
QCoro::Task<HttpResponse> UploadReceiver::handleUploadPrepare(HttpRequest& request)
{
    QCoro::Task<std::variant<CheckedChange<PrepareUploadRequestDto>, HttpResponse>> checking
        = checkFilesChange<PrepareUploadRequestDto>(m_container, request, m_expireState);
    std::variant<CheckedChange<PrepareUploadRequestDto>, HttpResponse> checked = co_await checking;
    if (HttpResponse* failure = std::get_if<HttpResponse>(&checked)) {
        co_return *failure;
    }
    const PrepareUploadRequestDto body = std::get<CheckedChange<PrepareUploadRequestDto>>(checked).body;
    const FavoriteDevice device = std::get<CheckedChange<PrepareUploadRequestDto>>(checked).device;

    std::shared_ptr<UploadSession> continued;
    if (body.sessionId) {
        // A session can be continued only by the same pairing and for the same shared root and
        // folder.
        continued = m_sessions.value(*body.sessionId);
        if (!continued || continued->pairId != body.pairId || continued->rootId != body.rootId
            || continued->parentPath != body.parentPath || continued->canceled) {
            // Another pairing's canceled session is answered like an unknown one, so the answer
            // does not reveal that it existed.
            const auto mark = m_canceledMarks.constFind(*body.sessionId);
            if (mark != m_canceledMarks.constEnd() && mark->pairId == body.pairId) {
                co_return canceledResponse();
            }
            co_return sessionInvalidResponse();
        }
    }
    // Comes after the session check, so a request for an invalid session uses up nothing here.
    if (!m_writesLimiter.tryAcquire(request.remoteAddress())) {
        co_return rateLimitResponse();
    }
    const qsizetype existing = continued ? qsizetype(continued->files.size()) : 0;
    if (body.files.isEmpty() || existing + body.files.size() > kMaxUploadSessionFiles) {
        co_return noFilesResponse();
    }
    QSet<QString> ids;
    for (const UploadFileMetadataDto& file : body.files) {
        // Ids must be new within the request and within the session, because they are the keys of
        // the session's file map.
        if (ids.contains(file.id) || (continued && continued->files.count(file.id) > 0)) {
            co_return duplicateIdsResponse();
        }
        ids.insert(file.id);
    }

    QList<PreparedFile> prepared;
    JsonValue conflicts = JsonValue::array();
    bool anyConflict = false;
    std::optional<QString> failureCode;
    std::exception_ptr otherFailure;
    for (const UploadFileMetadataDto& metadata : body.files) {
        const std::optional<UploadConflictPolicy> policy = conflictPolicyOf(body, metadata.id);
        // Reservations made earlier in this loop count too. Of two files named "a.txt" in one
        // request, the second finds the name reserved: with keepBoth it starts from "a (2).txt",
        // otherwise it is reported as a conflict.
        const bool reserved
            = m_reservedTargets.contains(uploadTargetKey(body.rootId, body.parentPath, metadata.name));
        if (reserved && policy != UploadConflictPolicy::keepBoth) {
            conflicts.append(
                toMap(UploadConflictDto { metadata.id, metadata.name, QStringLiteral("reserved") }));
            anyConflict = true;
            // Going on with the other files lets the sender learn of further conflicts in a single
            // answer.
            continue;
        }
        try {
            std::shared_ptr<UploadSessionFile> file
                = co_await prepareFile(body.rootId, body.parentPath, metadata, policy, reserved);
            prepared.append(PreparedFile { metadata.id, std::move(file) });
        } catch (const FileHostError& error) {
            // Without a policy the clash is a question for the sender; with one it means that the
            // chosen policy could not be carried out, which is a failure.
            if (error.errorCode() == FileErrorCode::nameConflict && !policy) {
                conflicts.append(
                    toMap(UploadConflictDto { metadata.id, metadata.name, QStringLiteral("exists") }));
                anyConflict = true;
                continue;
            }
            failureCode = error.code();
            break;
        } catch (...) {
            // Kept for later because C++ does not allow co_await inside a catch block, and the
            // undo has to wait for file removal.
            otherFailure = std::current_exception();
            break;
        }
    }
    if (otherFailure) {
        // Answered 500 by the server; the names and files promised so far are given back.
        co_await undoPrepared(prepared);
        std::rethrow_exception(otherFailure);
    }
    if (failureCode) {
        co_await undoPrepared(prepared);
        co_return fileHostErrorResponse(*failureCode);
    }
    // Files without a conflict are undone as well, so the sender repeats the whole request with
    // its decisions added.
    if (anyConflict) {
        co_await undoPrepared(prepared);
        JsonValue details = JsonValue::object();
        details.insert(QStringLiteral("conflicts"), conflicts);
        co_return errorResponse(409, fileErrorCodeName(FileErrorCode::nameConflict),
            QStringLiteral("Upload conflicts require a decision"), details);
    }
    // The session may have been canceled or have expired during the waits above. Comparing the
    // pointer, not just the id, makes sure it is still the same one. From here to the successful
    // end nothing suspends, so the result stays true while the files are added.
    if (continued && m_sessions.value(continued->sessionId) != continued) {
        co_await undoPrepared(prepared);
        co_return sessionInvalidResponse();
    }
    if (continued) {
        // Another prepare of the session may have added files while this one prepared: an id
        // it took, or the room it used, would otherwise leave a file nobody can send or remove.
        bool duplicate = false;
        for (const PreparedFile& entry : prepared) {
            duplicate = duplicate || continued->files.count(entry.fileId) > 0;
        }
        if (duplicate) {
            co_await undoPrepared(prepared);
            co_return duplicateIdsResponse();
        }
        if (qsizetype(continued->files.size()) + prepared.size() > kMaxUploadSessionFiles) {
            co_await undoPrepared(prepared);
            co_return noFilesResponse();
        }
    }

    QList<ActiveUploadFile> activeFiles;
    PrepareUploadResponseDto answer;
    for (const PreparedFile& entry : prepared) {
        activeFiles.append(activeFileOf(entry.fileId, *entry.file));
        answer.files.insert(
            entry.fileId, PreparedUploadFileDto { *entry.file->token, entry.file->target.targetName });
    }
    std::shared_ptr<UploadSession> session = continued;
    if (!session) {
        session = std::make_shared<UploadSession>();
        session->sessionId = newUuid();
        session->pairId = body.pairId;
        session->device = device;
        session->sender = senderOf(device, request.remoteAddress());
        session->rootId = body.rootId;
        session->parentPath = body.parentPath;
    }
    // Restarts the idle time, for a continued session too, so the sender has the full span to
    // begin sending.
    session->lastActivityMs = m_services.nowMs();
    for (const PreparedFile& entry : prepared) {
        session->files[entry.fileId] = entry.file;
    }
    if (continued) {
        activeUploads().addActiveUploadFiles(session->sessionId, activeFiles);
    } else {
        m_sessions.insert(session->sessionId, session);
        activeUploads().addActiveUpload(activeFiles, session->sender, session->sessionId);
    }
    answer.sessionId = session->sessionId;
    co_return jsonResponse(200, toMap(answer));
}

// Thins out the reports so that not every chunk notifies the observers.
void UploadReceiver::reportProgress(
    const UploadSession& session, const QString& fileId, UploadSessionFile& file)
{
    const qint64 now = m_services.nowMs();
    // The first report and the one that reaches the full size pass at once. At 40 of 100 bytes a
    // report is dropped while the last one is younger than the interval; at 100 of 100 it goes out
    // regardless.
    if (file.receivedBytes < file.metadata.size && file.lastProgressAtMs
        && now - *file.lastProgressAtMs < kUploadProgressIntervalMs) {
        return;
    }
    file.lastProgressAtMs = now;
    activeUploads().setUploadProgress(session.sessionId, fileId, file.receivedBytes);
}

// Writes the body to the temporary file, checks its length and commits it. The open file is placed
// in the caller's `opened`, so that after an exception the caller can still remove it through that
// object; it stays empty when opening failed.
QCoro::Task<FileEntryDto> UploadReceiver::receiveUploadBody(HttpRequest& request,
    std::shared_ptr<UploadSession> session, std::shared_ptr<UploadSessionFile> file,
    std::optional<UploadTempFile>& opened)
{
    const QString fileId = file->metadata.id;
    const qint64 declared = file->metadata.size;
    const FileHostService service = m_services.createSharedRootsAccess();
    // The lambda captures by reference, which holds because its task is awaited right here, while
    // this frame is alive.
    co_await withRootAccess(
        service, session->rootId, [&](const SharedRoot&, const QString& rootRealPath) -> QCoro::Task<void> {
            QCoro::Task<UploadTempFile> opening = UploadTempFile::open(service, rootRealPath, file->target);
            UploadTempFile& output = opened.emplace(co_await opening);
            std::exception_ptr failure;
            try {
                qint64 received = 0;
                for (;;) {
                    // The flags are checked on both sides of the read, since a cancel can arrive
                    // while the previous chunk is written or while the next one is awaited.
                    if (session->canceled || file->canceled) {
                        throw UploadCanceledSignal {};
                    }
                    std::optional<QByteArray> chunk = co_await request.body().readChunk();
                    if (!chunk) {
                        break;
                    }
                    if (session->canceled || file->canceled) {
                        throw UploadCanceledSignal {};
                    }
                    received += chunk->size();
                    file->receivedBytes = received;
                    // Checked before the write, so excess bytes do not reach the disk. With 10
                    // bytes declared and chunks of 6 and 5, the sum of 11 stops the upload before
                    // the second write.
                    if (received > declared) {
                        throw FileHostError(FileErrorCode::sizeMismatch);
                    }
                    QCoro::Task<void> writing = output.write(std::move(*chunk));
                    co_await writing;
                    reportProgress(*session, fileId, *file);
                }
                // A cancel closes the body, which can look like its end. Checking the flags first
                // keeps that from being taken for a wrong length.
                if (session->canceled || file->canceled) {
                    throw UploadCanceledSignal {};
                }
                if (received != declared) {
                    // A body that ends early is a cut connection, not a size the sender declared.
                    if (!request.body().isComplete()) {
                        throw RequestBodyError("upload body ended early");
                    }
                    throw FileHostError(FileErrorCode::sizeMismatch);
                }
                // An empty file brings no chunk, so the loop has made no report for it.
                if (declared == 0) {
                    reportProgress(*session, fileId, *file);
                }
                co_await output.finish();
            } catch (...) {
                // Held until the catch block is left, because closing the file needs a co_await.
                failure = std::current_exception();
            }
            if (failure) {
                co_await output.close();
                std::rethrow_exception(failure);
            }
        });
    // The last look at the flags: a cancel that arrives during the commit is not noticed here any
    // more.
    if (session->canceled || file->canceled) {
        throw UploadCanceledSignal {};
    }
    co_return co_await commitUpload(m_services.createSharedRootsAccess(), file->target);
}

// Takes the content of one prepared file. The checks run without a suspension up to the point
// where the token is cleared, so two requests with the same token cannot both get through.
// Afterwards a single path handles success and failure, and both end by releasing anyone who waits
// for this reception.
QCoro::Task<HttpResponse> UploadReceiver::handleUploadContent(HttpRequest& request)
{
    PairingCheckResult pairing = checkFilesContentChange(m_container, request, m_expireState);
    if (HttpResponse* failure = std::get_if<HttpResponse>(&pairing)) {
        co_return *failure;
    }
    // The pairing check passed, so the query holds the pairId.
    const std::optional<QString> pairId = request.queryParameter(QStringLiteral("pairId"));
    const QString sessionId = request.queryParameter(QStringLiteral("sessionId")).value_or(QString());
    const QString fileId = request.queryParameter(QStringLiteral("fileId")).value_or(QString());
    const std::optional<QString> token = request.queryParameter(QStringLiteral("token"));

    // Looked up before the session, because a canceled session has left the table and would
    // otherwise be answered as invalid.
    const auto mark = m_canceledMarks.constFind(sessionId);
    if (mark != m_canceledMarks.constEnd() && mark->pairId == *pairId) {
        co_return canceledResponse();
    }
    const std::shared_ptr<UploadSession> session = m_sessions.value(sessionId);
    if (!session || session->pairId != *pairId || session->files.count(fileId) == 0
        || session->files.at(fileId)->completed) {
        co_return sessionInvalidResponse();
    }
    const std::shared_ptr<UploadSessionFile> file = session->files.at(fileId);
    if (!file->token || !token || *file->token != *token) {
        co_return errorResponse(
            403, fileErrorCodeName(FileErrorCode::tokenInvalid), QStringLiteral("Upload token is invalid"));
    }
    // Refused before the token is used up, so the sender can try again with the right length.
    if (!request.declaresContentLength(file->metadata.size)) {
        co_return errorResponse(422, fileErrorCodeName(FileErrorCode::sizeMismatch),
            QStringLiteral("Upload size does not match"));
    }

    const qint64 now = m_services.nowMs();
    // The token works once. A failed file also leaves the session, so sending it again takes a new
    // prepare request.
    file->token.reset();
    // Keeps the session from expiring during a long transfer and tells a cancel to wait for this
    // request instead of removing the file itself.
    file->receiving = true;
    if (!session->receiveStartedAtMs) {
        session->receiveStartedAtMs = now;
    }
    session->lastActivityMs = now;
    activeUploads().markUploadReceiving(fileId, sessionId, *session->receiveStartedAtMs);
    // Lets a cancel close the body from outside. It points into the request and must be reset
    // before this coroutine ends.
    file->bodyReader = &request.body();
    file->done = CompletionSignal();
    CompletionSignal done = *file->done;

    ReceptionFailure failure = ReceptionFailure::none;
    QString failureCode;
    std::optional<FileEntryDto> entry;
    std::optional<UploadTempFile> output;
    // The handlers just note the kind of failure, since the clean-up below uses co_await, which a
    // catch block may not contain.
    try {
        entry = co_await receiveUploadBody(request, session, file, output);
    } catch (const UploadWriteError& error) {
        failure = ReceptionFailure::fileSystem;
        failureCode = error.code();
    } catch (const FileHostError& error) {
        failure = ReceptionFailure::fileHost;
        failureCode = error.code();
    } catch (const FileSystemError&) {
        failure = ReceptionFailure::fileSystem;
    } catch (...) {
        // Cancellation and a broken connection both end here; the canceled flags tell them apart
        // below.
        failure = ReceptionFailure::other;
    }

    std::optional<HttpResponse> answer;
    if (failure == ReceptionFailure::none) {
        file->completed = true;
        // The name no longer needs a reservation once the finished file has been committed.
        releaseReservedTarget(file->target);
        activeUploads().markUploadCompleted(fileId, sessionId);
        IncomingActivity activity
            = incomingActivity(RecentFileAction::upload, entry->relativePath, entry->name, session->rootId);
        activity.mimeType = entry->mimeType;
        activity.sizeBytes = entry->sizeBytes;
        recordIncomingActivityQuietly(m_services, session->device, activity);
        endSessionIfFinished(session);
        answer = jsonResponse(200, toMap(*entry));
    } else {
        // The file is removed through the folder it was written in: once the shared folder has
        // been renamed or moved, its path no longer leads there.
        if (output) {
            co_await output->remove();
        } else {
            // Opening failed, so there is no open file to go through and the target's path has to
            // do.
            co_await removeTempUploadFile(m_services.createSharedRootsAccess(), file->target);
        }
        releaseReservedTarget(file->target);
        failUploadFile(session, fileId, *file);
        const bool canceled = session->canceled || file->canceled;
        // An error with its own code, such as a size mismatch, takes precedence over a cancel that
        // came at the same time.
        if (failure == ReceptionFailure::fileHost) {
            answer = fileHostErrorResponse(failureCode);
        } else if (canceled) {
            answer = canceledResponse();
        } else if (failure == ReceptionFailure::fileSystem) {
            // A plain file-system error brought no code and is reported as writeFailed.
            answer = writeFailedResponse(
                failureCode.isEmpty() ? fileErrorCodeName(FileErrorCode::writeFailed) : failureCode);
        } else {
            answer = canceledResponse(QStringLiteral("Upload was interrupted"));
        }
    }

    request.body().close();
    file->bodyReader = nullptr;
    file->receiving = false;
    // Comes after the file is removed and its name released, so that a cancel which waits for this
    // signal returns to a cleared state.
    if (!done.isCompleted()) {
        done.complete();
    }
    co_return *answer;
}

// Drops one file and leaves the rest of the session running. The caller must hold its own shared
// pointer to the file, because the erase may release the session's last one.
void UploadReceiver::failUploadFile(
    const std::shared_ptr<UploadSession>& session, const QString& fileId, UploadSessionFile& file)
{
    activeUploads().markUploadFailed(fileId, file.receivedBytes, session->sessionId);
    session->files.erase(fileId);
    endSessionIfFinished(session);
}

void UploadReceiver::endSessionIfFinished(const std::shared_ptr<UploadSession>& session)
{
    // A file that is still queued or arriving keeps the session open.
    if (!session->allCompleted()) {
        return;
    }
    // A canceled or expired session is no longer registered; a newer one may carry its id.
    if (m_sessions.value(session->sessionId) == session) {
        m_sessions.remove(session->sessionId);
        activeUploads().removeActiveUpload(session->sessionId);
    }
}

QCoro::Task<HttpResponse> UploadReceiver::handleUploadCancel(HttpRequest& request)
{
    QCoro::Task<std::variant<CheckedChange<CancelUploadRequestDto>, HttpResponse>> checking
        = checkFilesChange<CancelUploadRequestDto>(m_container, request);
    std::variant<CheckedChange<CancelUploadRequestDto>, HttpResponse> checked = co_await checking;
    if (HttpResponse* failure = std::get_if<HttpResponse>(&checked)) {
        co_return *failure;
    }
    const CancelUploadRequestDto body = std::get<CheckedChange<CancelUploadRequestDto>>(checked).body;
    // Passing the pairId limits a device to sessions of its own pairing; a foreign session is
    // answered like an unknown one.
    const bool canceled = co_await cancelUploadSession(body.sessionId, body.pairId);
    if (!canceled) {
        co_return sessionInvalidResponse();
    }
    JsonValue answer = JsonValue::object();
    answer.insert(QStringLiteral("canceled"), JsonValue(true));
    co_return jsonResponse(200, answer);
}

// Without a pairId the session is canceled whichever pairing it belongs to. The task ends after
// the unfinished files have been dealt with, either here or by the requests that are receiving
// them.
QCoro::Task<bool> UploadReceiver::cancelUploadSession(QString sessionId, std::optional<QString> pairId)
{
    const std::shared_ptr<UploadSession> session = m_sessions.value(sessionId);
    if (!session || (pairId && *pairId != session->pairId)) {
        co_return false;
    }
    // The flag, the removal from the table and the mark are all set before the first suspension,
    // so a request that comes in during the waits already finds the session canceled.
    session->canceled = true;
    m_sessions.remove(sessionId);
    m_canceledMarks.insert(
        sessionId, CanceledUploadMark { session->pairId, m_services.nowMs() + kCanceledMarkMs });
    activeUploads().removeActiveUpload(sessionId);

    // The content requests change the session's files while this waits, so walk a copy.
    QList<std::shared_ptr<UploadSessionFile>> files;
    for (const auto& [id, file] : session->files) {
        files.append(file);
    }
    QList<CompletionSignal> receptions;
    for (const std::shared_ptr<UploadSessionFile>& file : files) {
        // Files that have arrived completely are stored and stay.
        if (file->completed) {
            continue;
        }
        file->canceled = true;
        file->token.reset();
        if (file->bodyReader) {
            // A reception that is waiting for data does not look at its flags, so closing the body
            // is what ends the wait.
            file->bodyReader->close();
        }
        // A file being received is removed by its own request and only needs waiting for; one with
        // no request has nobody else to remove it.
        if (file->receiving && file->done) {
            receptions.append(*file->done);
        } else {
            co_await removeTempUploadFile(m_services.createSharedRootsAccess(), file->target);
            releaseReservedTarget(file->target);
        }
    }
    // Waiting starts after the loop, so a slow reception does not delay the cancel of the other
    // files.
    for (const CompletionSignal& reception : receptions) {
        co_await reception;
    }
    co_return true;
}

QCoro::Task<void> UploadReceiver::expiredFilesRemoved()
{
    if (m_expiredFiles->draining) {
        // Copied because the clean-up empties the shared field before it completes the signal.
        const CompletionSignal draining = *m_expiredFiles->draining;
        co_await draining;
    }
}

QCoro::Task<void> UploadReceiver::cancelAllUploadSessions()
{
    // A copy of the ids, since each cancel takes its session out of the table. An id that
    // disappears during the waits just yields false.
    const QList<QString> ids = m_sessions.keys();
    for (const QString& id : ids) {
        co_await cancelUploadSession(id);
    }
    // A stopped server leaves no temporary file of an expired session behind either.
    co_await expiredFilesRemoved();
    // Cleared after the cancels, because each of them adds a mark.
    m_canceledMarks.clear();
    activeUploads().clearActiveUploads();
}

// Drops idle sessions and outdated marks without waiting for the disk: names are released at once,
// while the temporary files are queued for the clean-up coroutine.
void UploadReceiver::expireUploadState(qint64 nowMs)
{
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        const std::shared_ptr<UploadSession> session = it.value();
        // A session idle for exactly kUploadSessionIdleMs stays; one more millisecond ends it. A
        // running reception protects it however long ago its last activity was.
        if (session->isReceiving() || nowMs - session->lastActivityMs <= kUploadSessionIdleMs) {
            ++it;
            continue;
        }
        it = m_sessions.erase(it);
        activeUploads().removeActiveUpload(session->sessionId);
        ExpiredUploadFiles::Batch batch { m_services.createSharedRootsAccess(), session->rootId, {} };
        batch.targets.reserve(session->files.size());
        for (const auto& [id, file] : session->files) {
            // Completed files have already released their names, and their content must not be
            // removed.
            if (!file->completed) {
                batch.targets.push_back(file->target);
                releaseReservedTarget(file->target);
            }
        }
        if (!batch.targets.empty()) {
            m_expiredFiles->batches.push_back(std::move(batch));
        }
    }
    // One clean-up runs at a time; a running one picks up the new batches by itself.
    if (!m_expiredFiles->batches.empty() && !m_expiredFiles->draining) {
        // Set before the start, because a QCoro task begins to run at once and may reach its end,
        // where it takes this signal, before the call returns.
        m_expiredFiles->draining = CompletionSignal();
        // It runs on by itself; expiredFilesRemoved() waits for it.
        QCoro::Task<void> removing = removeExpiredFiles(m_expiredFiles);
    }
    // Tables that held thousands of entries give their room back once they are empty.
    if (m_sessions.isEmpty()) {
        m_sessions.squeeze();
    }
    if (m_reservedTargets.isEmpty()) {
        m_reservedTargets.squeeze();
    }
    for (auto it = m_canceledMarks.begin(); it != m_canceledMarks.end();) {
        // A mark is still valid in the very millisecond it expires and goes after that.
        if (it->expiresAtMs < nowMs) {
            it = m_canceledMarks.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace wendaro
