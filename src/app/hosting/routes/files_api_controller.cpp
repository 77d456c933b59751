/*
 * Answers the file requests of paired devices: listing, downloading, creating, renaming and
 * deleting; uploads go to the UploadReceiver. A read passes the pairing check and, except for the
 * root list, a rate limiter and a location check; a change passes the shared change checks and
 * then the writes limiter. The file work runs on a service made for that request, and a
 * FileHostError from a listing, download or change becomes its error answer. Finished downloads
 * and changes are recorded as incoming activity. Deletes keep state between requests: a retry
 * token allows a permanent delete after the trash proved unavailable.
 */
#include "hosting/routes/files_api_controller.h"

#include "core/async/file_work.h"
#include "core/enums/api_route.h"
#include "core/files/file_error_code.h"
#include "core/records/files_api/create_folder_request_dto.h"
#include "core/records/files_api/delete_entry_request_dto.h"
#include "core/records/files_api/file_root_dto.h"
#include "core/records/files_api/rename_entry_request_dto.h"
#include "hosting/checks/file_host_error_response.h"
#include "hosting/checks/files_request_checks.h"
#include "hosting/checks/location_check.h"
#include "hosting/checks/pairing_check.h"
#include "hosting/files/content_disposition.h"
#include "hosting/files/directory_listing.h"
#include "hosting/files/entry_fingerprint.h"
#include "hosting/files/file_content.h"
#include "hosting/files/file_host_error.h"
#include "hosting/files/host_file_changes.h"
#include "hosting/files/host_paths.h"
#include "hosting/files/stale_upload_purge.h"
#include "hosting/files/tree_walk.h"
#include "hosting/http/api_responses.h"
#include "hosting/http/device_body_source.h"
#include "hosting/http/request_limits.h"
#include "hosting/routes/files_api_tree_body.h"

#include <QCoro/QCoroFuture>
#include <QUuid>

namespace wendaro {

namespace {

// The body of a route handler: the controller stays alive while a request uses it.
using ControllerHandler = QCoro::Task<HttpResponse> (FilesApiController::*)(HttpRequest&);

// The closure is not a coroutine; it only passes on the member's task. That task knows the
// controller by its plain this, so the shared pointer held in the stored handler is what keeps the
// controller alive.
RequestHandler bind(const std::shared_ptr<FilesApiController>& controller, ControllerHandler handler)
{
    return [controller, handler](HttpRequest& request) { return (controller.get()->*handler)(request); };
}

// Like bind, but for members of the upload receiver. The receiver is reached through the
// controller at each call, and the shared pointer is the controller's, since the receiver is part
// of it.
template <class Receiver>
RequestHandler bindUploads(const std::shared_ptr<FilesApiController>& controller, Receiver handler)
{
    return [controller, handler](HttpRequest& request) { return (controller->uploads().*handler)(request); };
}

// The name after the last slash: "docs/a.txt" gives "a.txt", a path without a slash is returned
// whole, and "docs/" gives an empty string.
QString lastSegment(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.sliced(slash + 1);
}

// Each refusal of a retry token has the same status and error code; only the message tells a
// changed item from a token that is unknown, expired or made for something else.
HttpResponse retryTokenInvalid(const QString& message = QStringLiteral("Retry token is invalid"))
{
    return errorResponse(403, fileErrorCodeName(FileErrorCode::tokenInvalid), message);
}

// Runs the file work of a handler; a FileHostError becomes its answer.
template <class Work> QCoro::Task<HttpResponse> answeringFileHostErrors(Work work)
{
    std::optional<QString> failure;
    try {
        // Awaited inside the try, so an error thrown after the work was suspended is caught as
        // well. The work object lives in this coroutine's frame until it ends, which keeps its
        // captures valid meanwhile. Exceptions other than FileHostError pass on to the caller.
        co_return co_await work();
    } catch (const FileHostError& error) {
        failure = error.code();
    }
    co_return fileHostErrorResponse(*failure);
}

// The checks of every change request, in their order: the beginning shared by the change
// routes, then the writes limiter.
template <class Dto>
QCoro::Task<std::variant<CheckedChange<Dto>, HttpResponse>> checkWriteRequest(ProviderContainer& container,
    HttpRequest& request, RateLimiter& writesLimiter, std::function<void()> beforeBody = {})
{
    QCoro::Task<std::variant<CheckedChange<Dto>, HttpResponse>> checking
        = checkFilesChange<Dto>(container, request, std::move(beforeBody));
    std::variant<CheckedChange<Dto>, HttpResponse> checked = co_await checking;
    // The limiter is asked only once the checks have passed, so a refused request uses up none of
    // the device's allowance. Of ten requests with three refused by the checks, seven count. A
    // failed check's answer is returned unchanged below.
    if (std::holds_alternative<CheckedChange<Dto>>(checked)
        && !writesLimiter.tryAcquire(request.remoteAddress())) {
        co_return rateLimitResponse();
    }
    co_return std::move(checked);
}

} // namespace

// Each limiter counts over 60 seconds with its own limit, so heavy listing does not use up the
// allowance for downloads or changes. The upload receiver also gets the writes limiter and a
// callback to expireUploadState, which clears out retry tokens along with upload state. The
// callback holds the plain this, so the controller must stay at its address.
FilesApiController::FilesApiController(
    ServerContext context, FilesApiServices services, RateLimiter::Clock limiterClock)
    : m_context(std::move(context))
    , m_services(std::move(services))
    , m_readsLimiter(kReadsRateLimit, std::chrono::seconds(60), limiterClock)
    , m_downloadsLimiter(kDownloadsRateLimit, std::chrono::seconds(60), limiterClock)
    , m_writesLimiter(kWritesRateLimit, std::chrono::seconds(60), limiterClock)
    , m_uploads(m_context.container(), m_services, m_writesLimiter, [this] { expireUploadState(); })
{
}

// The controller must already be owned by a shared_ptr, or shared_from_this throws; it therefore
// cannot be called from the constructor. The purge of stale temporary uploads is called before any
// upload route is registered.
void FilesApiController::registerFilesRoutes(RequestRouter& router)
{
    purgeStaleTempUploads(m_services.createSharedRootsAccess());

    const std::shared_ptr<FilesApiController> self = shared_from_this();
    router.get(apiRoutePath(ApiRoute::fileRoots), bind(self, &FilesApiController::handleRoots));
    router.get(apiRoutePath(ApiRoute::fileList), bind(self, &FilesApiController::handleList));
    router.get(apiRoutePath(ApiRoute::fileTree), bind(self, &FilesApiController::handleTree));
    router.get(apiRoutePath(ApiRoute::fileContent), bind(self, &FilesApiController::handleContent));
    router.post(
        apiRoutePath(ApiRoute::fileFolderCreate), bind(self, &FilesApiController::handleCreateFolder));
    router.post(apiRoutePath(ApiRoute::fileEntryRename), bind(self, &FilesApiController::handleRename));
    router.post(apiRoutePath(ApiRoute::fileEntryDelete), bind(self, &FilesApiController::handleDelete));
    router.post(
        apiRoutePath(ApiRoute::fileUploadPrepare), bindUploads(self, &UploadReceiver::handleUploadPrepare));
    router.post(
        apiRoutePath(ApiRoute::fileUploadContent), bindUploads(self, &UploadReceiver::handleUploadContent));
    router.post(
        apiRoutePath(ApiRoute::fileUploadCancel), bindUploads(self, &UploadReceiver::handleUploadCancel));
}

// The tokens are cleared after the sessions have ended, so a token handed out while this waited is
// dropped too.
QCoro::Task<void> FilesApiController::cancelAllUploadSessions()
{
    co_await m_uploads.cancelAllUploadSessions();
    // Tokens handed out by a server that stopped are not honoured by the next one.
    m_retryTokens.clear();
}

QCoro::Task<bool> FilesApiController::cancelUploadSession(QString sessionId)
{
    co_return co_await m_uploads.cancelUploadSession(std::move(sessionId));
}

// Drops what has expired in the upload receiver and among the retry tokens, both measured against
// a single clock reading. The receiver can call this through its callback, and control then goes
// back into the receiver.
void FilesApiController::expireUploadState()
{
    const qint64 now = m_services.nowMs();
    m_uploads.expireUploadState(now);
    for (auto it = m_retryTokens.begin(); it != m_retryTokens.end();) {
        // A token is still good in the very millisecond it expires: with expiresAtMs 5000 it stays
        // at 5000 and goes at 5001. handleDelete compares the same way. Going on from the iterator
        // erase returns keeps the loop valid.
        if (it->expiresAtMs < now) {
            it = m_retryTokens.erase(it);
        } else {
            ++it;
        }
    }
}

// Gives the answer to send when a check fails, or nothing when the handler may go on, with device
// filled in. The order is pairing, limiter, location, so an unpaired request is not counted, while
// one with a bad location is.
std::optional<HttpResponse> FilesApiController::checkReadLocation(
    HttpRequest& request, RateLimiter& limiter, bool allowEmpty, FavoriteDevice& device)
{
    PairingCheckResult pairing = checkFilesRead(container(), request);
    if (HttpResponse* failure = std::get_if<HttpResponse>(&pairing)) {
        return *failure;
    }
    device = std::get<FavoriteDevice>(std::move(pairing));
    if (!limiter.tryAcquire(request.remoteAddress())) {
        return rateLimitResponse();
    }
    std::optional<QString> path = request.queryParameter(QStringLiteral("path"));
    // A missing path means the root itself where that is allowed, so it is turned into a present
    // but empty string before the check. Otherwise it stays missing.
    if (allowEmpty && !path) {
        path = QString();
    }
    if (!isValidLocation(request.queryParameter(QStringLiteral("rootId")), path, allowEmpty)) {
        return invalidLocationResponse();
    }
    return std::nullopt;
}

QCoro::Task<HttpResponse> FilesApiController::handleRoots(HttpRequest& request)
{
    PairingCheckResult pairing = checkFilesRead(container(), request);
    if (HttpResponse* failure = std::get_if<HttpResponse>(&pairing)) {
        co_return *failure;
    }
    const FavoriteDevice device = std::get<FavoriteDevice>(pairing);

    const FileHostService service = m_services.createSharedRootsAccess();
    const QList<SharedRoot> roots = service.roots();
    // Started together, awaited in order: the answer keeps the settings' order.
    std::vector<QCoro::Task<std::optional<qint64>>> times;
    times.reserve(roots.size());
    for (const SharedRoot& root : roots) {
        times.push_back(m_services.rootModifiedMs(service, root.id));
    }
    FileRootsResponseDto answer;
    // One task was pushed for each root, so the same index finds a root and its time. A root whose
    // time is nothing is still listed.
    for (qsizetype i = 0; i < roots.size(); ++i) {
        const std::optional<qint64> modified = co_await times[size_t(i)];
        answer.roots.append(FileRootDto { roots[i].id, roots[i].displayName, modified });
    }
    answer.canWrite = device.allowWrite;
    answer.deletesUseTrash = m_services.useTrashForDeletes();
    co_return jsonResponse(200, toMap(answer));
}

QCoro::Task<HttpResponse> FilesApiController::handleList(HttpRequest& request)
{
    FavoriteDevice device;
    if (std::optional<HttpResponse> failure = checkReadLocation(request, m_readsLimiter, true, device)) {
        co_return *failure;
    }
    // Dereferenced without a test: this relies on isValidLocation refusing a request without a
    // rootId.
    const QString rootId = *request.queryParameter(QStringLiteral("rootId"));
    const QString path = request.queryParameter(QStringLiteral("path")).value_or(QString());
    co_return co_await answeringFileHostErrors([&]() -> QCoro::Task<HttpResponse> {
        // Thousands of entries take milliseconds to write out: written on the file worker that
        // sorts them, not on the event loop.
        QCoro::Task<QByteArray> listing
            = listDirectoryJson(m_services.createSharedRootsAccess(), rootId, path);
        const QByteArray body = co_await listing;
        // The listing is already finished JSON, so it goes out as it is instead of through
        // jsonResponse.
        co_return HttpResponse(200, body, { { "content-type", "application/json" } });
    });
}

QCoro::Task<HttpResponse> FilesApiController::handleTree(HttpRequest& request)
{
    FavoriteDevice device;
    if (std::optional<HttpResponse> failure = checkReadLocation(request, m_readsLimiter, true, device)) {
        co_return *failure;
    }
    const QString rootId = *request.queryParameter(QStringLiteral("rootId"));
    const QString path = request.queryParameter(QStringLiteral("path")).value_or(QString());
    // The walk is handed to the body without waiting for its entries, so the status is settled
    // before the tree has been read. The total length is unknown at this point, hence the nullopt
    // below.
    auto body
        = std::make_shared<FilesApiTreeBody>(walkTree(m_services.createSharedRootsAccess(), rootId, path));
    co_return HttpResponse::streamed(200, body, std::nullopt,
        { { "content-type", "application/x-ndjson; charset=utf-8" }, { "cache-control", "no-store" },
            { "x-content-type-options", "nosniff" } });
}

QCoro::Task<HttpResponse> FilesApiController::handleContent(HttpRequest& request)
{
    FavoriteDevice device;
    // A download has to name a file, so an empty path is not allowed here, and path can be
    // dereferenced below once the check has passed. Downloads have a limiter of their own.
    if (std::optional<HttpResponse> failure = checkReadLocation(request, m_downloadsLimiter, false, device)) {
        co_return *failure;
    }
    const QString rootId = *request.queryParameter(QStringLiteral("rootId"));
    const QString path = *request.queryParameter(QStringLiteral("path"));
    co_return co_await answeringFileHostErrors([&]() -> QCoro::Task<HttpResponse> {
        FileContent content = co_await openFileForRead(m_services.createSharedRootsAccess(), rootId, path);
        const QString name = lastSegment(path);
        IncomingActivity activity = incomingActivity(RecentFileAction::download, path, name, rootId);
        activity.mimeType = content.mimeType;
        activity.sizeBytes = content.size;
        // Taken before the content is moved into the body. The callback can run after this handler
        // has returned, so it holds copies of the services, the device and the activity; the plain
        // reader pointer relies on the body keeping the content alive.
        const FileContentReader* reader = content.content.get();
        auto body = std::make_shared<DeviceBodySource>(
            std::move(content.content), [reader, services = m_services, device, activity](bool completed) {
                // Only when the connection took every byte of the announced size.
                if (completed && reader->isComplete()) {
                    recordIncomingActivityQuietly(services, device, activity);
                }
            });
        // The stream's size and the content-length header come from the same number and must stay
        // equal.
        co_return HttpResponse::streamed(200, body, content.size,
            { { "content-length", QByteArray::number(content.size) },
                { "content-type", content.mimeType.toUtf8() },
                { "content-disposition", contentDisposition(name).toUtf8() }, { "cache-control", "no-store" },
                { "x-content-type-options", "nosniff" } });
    });
}

QCoro::Task<HttpResponse> FilesApiController::handleCreateFolder(HttpRequest& request)
{
    std::variant<CheckedChange<CreateFolderRequestDto>, HttpResponse> checked
        = co_await checkWriteRequest<CreateFolderRequestDto>(container(), request, m_writesLimiter);
    if (HttpResponse* failure = std::get_if<HttpResponse>(&checked)) {
        co_return *failure;
    }
    // Both names refer into checked, which has to live until the work below has ended. The closure
    // captures by reference, which holds because this coroutine's frame waits for it.
    const auto& [body, device] = std::get<CheckedChange<CreateFolderRequestDto>>(checked);
    co_return co_await answeringFileHostErrors([&]() -> QCoro::Task<HttpResponse> {
        const FileEntryDto entry = co_await createFolderOnHost(
            m_services.createSharedRootsAccess(), body.rootId, body.parentPath, body.name);
        // Path and name are taken from the entry the host reports, not from the request, so the
        // record shows what was really created.
        IncomingActivity activity
            = incomingActivity(RecentFileAction::createFolder, entry.relativePath, entry.name, body.rootId);
        activity.isFolder = true;
        recordIncomingActivityQuietly(m_services, device, activity);
        co_return jsonResponse(200, toMap(entry));
    });
}

QCoro::Task<HttpResponse> FilesApiController::handleRename(HttpRequest& request)
{
    std::variant<CheckedChange<RenameEntryRequestDto>, HttpResponse> checked
        = co_await checkWriteRequest<RenameEntryRequestDto>(container(), request, m_writesLimiter);
    if (HttpResponse* failure = std::get_if<HttpResponse>(&checked)) {
        co_return *failure;
    }
    const auto& [body, device] = std::get<CheckedChange<RenameEntryRequestDto>>(checked);
    co_return co_await answeringFileHostErrors([&]() -> QCoro::Task<HttpResponse> {
        const FileEntryDto entry = co_await renameEntryOnHost(
            m_services.createSharedRootsAccess(), body.rootId, body.path, body.newName);
        // The record needs both places: the entry carries the path after the rename, and the
        // request's path is the only source here for the old one.
        IncomingActivity activity
            = incomingActivity(RecentFileAction::rename, entry.relativePath, entry.name, body.rootId);
        activity.isFolder = entry.kind == FileEntryKind::directory;
        activity.oldRelativePath = body.path;
        recordIncomingActivityQuietly(m_services, device, activity);
        co_return jsonResponse(200, toMap(entry));
    });
}

QCoro::Task<HttpResponse> FilesApiController::handleDelete(HttpRequest& request)
{
    // Expired tokens and upload state are cleared through the callback passed as beforeBody, ahead
    // of the token lookup below.
    QCoro::Task<std::variant<CheckedChange<DeleteEntryRequestDto>, HttpResponse>> checking
        = checkWriteRequest<DeleteEntryRequestDto>(
            container(), request, m_writesLimiter, [this] { expireUploadState(); });
    std::variant<CheckedChange<DeleteEntryRequestDto>, HttpResponse> checked = co_await checking;
    if (HttpResponse* failure = std::get_if<HttpResponse>(&checked)) {
        co_return *failure;
    }
    const auto& [body, device] = std::get<CheckedChange<DeleteEntryRequestDto>>(checked);

    // The setting picks the mode; a valid retry token further down overrides it with a permanent
    // delete.
    DeleteMode mode = m_services.useTrashForDeletes() ? DeleteMode::trash : DeleteMode::permanent;
    std::optional<DeleteRetryToken> presented;
    if (body.permanentRetryToken) {
        // A presented token is used up whatever follows.
        if (const auto found = m_retryTokens.constFind(*body.permanentRetryToken);
            found != m_retryTokens.constEnd()) {
            presented = *found;
            m_retryTokens.erase(found);
        }
        // A token counts only for the pairing, root and path it was made for, and only until it
        // expires. One made for "docs/a.txt" is refused for "docs/b.txt", and since it was already
        // taken out of the map, it cannot be tried again with the right path.
        if (!presented || presented->expiresAtMs < m_services.nowMs() || presented->pairId != body.pairId
            || presented->rootId != body.rootId || presented->path != body.path) {
            co_return retryTokenInvalid();
        }
        mode = DeleteMode::permanent;
    }

    std::optional<QString> failure;
    QString fingerprint;
    try {
        // Read before the delete, because afterwards the entry is gone. The value serves three
        // ends: comparison with a presented token, storage in a new one, and telling a folder from
        // a file in the activity record.
        fingerprint = co_await entryFingerprint(m_services.createSharedRootsAccess(), body.rootId, body.path);
    } catch (const FileHostError& error) {
        failure = error.code();
    }
    if (failure) {
        co_return fileHostErrorResponse(*failure);
    }
    // The permission was given for the item as it was when the trash failed. If something else has
    // since taken its path or it was altered so that its fingerprint differs, the delete is
    // refused.
    if (presented && fingerprint != presented->fingerprint) {
        co_return retryTokenInvalid(QStringLiteral("The item changed"));
    }

    DeleteResult result;
    std::optional<FileHostError> deleteFailure;
    try {
        result
            = co_await deleteEntryOnHost(m_services.createSharedRootsAccess(), body.rootId, body.path, mode);
    } catch (const FileHostError& error) {
        deleteFailure = error;
    }
    if (deleteFailure && deleteFailure->errorCode() == FileErrorCode::trashUnavailable) {
        // The new token remembers the fingerprint taken before the failed attempt, so a retry can
        // be held to the same item. The device gets it in the details of the 409 answer and sends
        // it back as permanentRetryToken to have the item deleted for good.
        const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_retryTokens.insert(token,
            DeleteRetryToken {
                body.pairId, body.rootId, body.path, fingerprint, m_services.nowMs() + kDeleteRetryTokenMs });
        JsonValue details = JsonValue::object();
        details.insert(QStringLiteral("permanentRetryToken"), token);
        co_return errorResponse(409, QStringLiteral("trash-unavailable"),
            QStringLiteral("Trash or Recycle Bin is unavailable"), details);
    }
    // Reached for failures other than an unavailable trash; these offer no retry token.
    if (deleteFailure) {
        co_return fileHostErrorResponse(deleteFailure->code());
    }

    const RecentFileAction action
        = mode == DeleteMode::trash ? RecentFileAction::trash : RecentFileAction::delete_;
    IncomingActivity activity = incomingActivity(action, body.path, lastSegment(body.path), body.rootId);
    // The deleted entry can no longer be asked for its kind, so the prefix of the fingerprint read
    // earlier decides.
    activity.isFolder = fingerprint.startsWith(QLatin1String("directory:"));
    recordIncomingActivityQuietly(m_services, device, activity);
    // The answer names the mode really used, which after a retry is permanent even if the setting
    // prefers the trash.
    co_return jsonResponse(200, toMap(DeleteEntryResponseDto { result.deletedPath, enumName(mode) }));
}

} // namespace wendaro
