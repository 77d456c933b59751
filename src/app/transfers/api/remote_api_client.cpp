/*
 * Sends the files requests to a paired device and turns the answers into records or streams. Each
 * operation gets its pair id from prepareFilesRequest, which also registers the expected
 * certificate, and builds its request with request(), which pins that certificate. Short JSON
 * exchanges mostly run through sendJson, the tree listing through startStreamed, and file contents
 * through a ContentExchange. Cancel tokens are tied to a request by a CancelLink for the length of
 * a wait, and streams handed to the caller receive the token anew. Arguments are taken by value,
 * because the coroutines still need them after the caller's own have gone.
 */
#include "transfers/api/remote_api_client.h"

#include "core/logging/network_log_notifier.h"
#include "core/records/files_api/cancel_upload_request_dto.h"
#include "core/records/files_api/create_folder_request_dto.h"
#include "core/records/files_api/prepare_upload_request_dto.h"
#include "core/records/files_api/rename_entry_request_dto.h"
#include "core/records/mapping_error.h"
#include "transfers/api/api_error_mapping.h"
#include "transfers/api/cancel_link.h"
#include "transfers/api/exchange_byte_stream.h"
#include "transfers/api/peer_call_events.h"
#include "transfers/api/reply_byte_stream.h"
#include "transfers/api/tree_event_stream.h"
#include "transfers/clients/certificate_pin_store.h"
#include "transfers/clients/http_client_set.h"

#include <qcoro/qcorosignal.h>
#include <QNetworkReply>

namespace wendaro {
namespace {

// Parses an answer that must be a JSON object; an array or a bare number is refused like broken
// JSON. The record name serves only the error text, where it appears in parentheses.
JsonValue decodeObject(const QByteArray& body, const QString& recordName)
{
    QString error;
    std::optional<JsonValue> value = JsonValue::parse(body, &error);
    if (!value || !value->isObject())
        throw MappingError(QStringLiteral("decode"), QLatin1Char('(') + recordName + QLatin1Char(')'),
            value ? QStringLiteral("The answer is not a JSON object.") : error);
    return *value;
}

template <class R> R decodeAnswer(const JsonValue& value)
{
    return fromMap<R>(value);
}

QCoro::Task<void> waitUntilFinished(PeerCall& call)
{
    // A loop, because nextCallEvent also completes when headers or a part of the body arrive.
    while (!call.isFinished())
        co_await nextCallEvent(call);
}

// Content requests go on the lean exchange: a file's bytes pass through no network thread.
std::unique_ptr<ContentExchange> startContentExchange(ProviderContainer& container,
    const PeerRequest& request, std::unique_ptr<ByteStream> body = {}, qint64 bodySize = 0)
{
    try {
        return container.read(httpClientsProvider)
            .transferClient()
            .startContent(request, std::move(body), bodySize);
    } catch (const PeerHttpError& error) {
        // Errors thrown while starting are mapped here; those that come later are kept by the
        // exchange and mapped by the caller after its wait.
        throw mapApiError(error);
    }
}

QCoro::Task<void> waitUntilFinished(ContentExchange& exchange)
{
    while (!exchange.isFinished()) {
        // The task is kept in a named local for the length of the wait, as at the other waits on
        // an exchange.
        auto event = nextExchangeEvent(exchange);
        co_await event;
    }
}

bool isSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

// The paired certificate a files request must meet. A stored fingerprint that is not 40 hex
// digits names no certificate, so the request fails as a mismatch would, before it is sent.
Fingerprint pinnedFingerprint(const Device& device)
{
    if (std::optional<Fingerprint> fingerprint = Fingerprint::fromHex(device.fingerprint))
        return *fingerprint;
    throw mapApiError(PeerHttpError(
        PeerFailure::pinRejected, QStringLiteral("Certificate of the peer does not match the paired one")));
}

} // namespace

// Keeps a reference, so the container has to outlive the client.
RemoteApiClient::RemoteApiClient(ProviderContainer& container)
    : m_container(container)
{
}

// Checks the pairing, registers the device's certificate for its address and returns the pair id.
// It has to run before the request is sent, and it throws without registering anything when the
// pair id is missing or empty or the fingerprint is malformed.
QString RemoteApiClient::prepareFilesRequest(const Device& device, const FavoriteDevice& favorite)
{
    if (!favorite.pairId || favorite.pairId->isEmpty())
        throw RemoteApiException(FileErrorCode::unpaired,
            QStringLiteral("No pairing with ") + device.alias
                + QStringLiteral(" to send a files request with"));
    m_container.read(certificatePinStoreProvider)
        .expectFingerprint(pinnedFingerprint(device), device.ip, device.port);
    m_container.read(networkLogProvider)
        .addLog(QStringLiteral("[TCP] Files request to ") + device.alias + QStringLiteral(", ") + device.ip);
    return *favorite.pairId;
}

// Builds a request without sending it. It throws on a malformed fingerprint, so no request leaves
// here without a certificate to expect.
PeerRequest RemoteApiClient::request(
    QByteArray method, ApiRoute route, const Device& device, const QueryParameters& query)
{
    PeerRequest request;
    request.method = std::move(method);
    request.url = apiUrl(route, device, query);
    // The paired certificate and nothing else, whatever else the pin store may accept.
    request.expectedFingerprint = pinnedFingerprint(device);
    request.requirePin = true;
    return request;
}

// Gives callers a single kind of exception for a request that cannot even start; failures after
// the start are found in the call's failure().
std::unique_ptr<PeerCall> RemoteApiClient::startCall(const PeerRequest& request)
{
    try {
        return m_container.read(httpClientsProvider).transferClient().start(request);
    } catch (const PeerHttpError& error) {
        throw mapApiError(error);
    }
}

// Sends a request and returns its whole answer as a JSON object. It throws a mapped error if the
// call failed and a MappingError if the body is not an object. The token may be null, as in the
// rename, delete and create requests, which cannot be canceled.
QCoro::Task<JsonValue> RemoteApiClient::sendJson(PeerRequest request, CancelTokenPtr cancel)
{
    std::unique_ptr<PeerCall> call = startCall(request);
    {
        // The inner scope ends the link as soon as the call is over, so a later cancel no longer
        // reaches it. A token canceled beforehand cancels the call right here, and the wait then
        // ends with the failure.
        CancelLink link(cancel, *call);
        co_await waitUntilFinished(*call);
    }
    // Has to come before the body is decoded: an error answer may be valid JSON and would
    // otherwise be taken for the result.
    if (call->failure() != PeerFailure::none)
        throw mapApiError(call->error());
    const JsonValue answer = decodeObject(call->reply()->readAll(), QStringLiteral("answer"));
    co_return answer;
}

// Asks for the shared roots and pairs the answer with the favorite that was used, so the caller
// knows which pairing worked.
QCoro::Task<PairedConnection> RemoteApiClient::fetchRoots(Device device, FavoriteDevice favorite)
{
    const QString pairId = prepareFilesRequest(device, favorite);
    PeerHttpClient& client = m_container.read(httpClientsProvider).transferClient();
    const QueryParameters query { { QStringLiteral("pairId"), pairId } };
    PeerRequest get = request(QByteArrayLiteral("GET"), ApiRoute::fileRoots, device, query);
    const QByteArray body = co_await client.send(get);
    PairedConnection connection { favorite,
        decodeAnswer<FileRootsResponseDto>(decodeObject(body, FileRootsResponseDto::recordName())) };
    co_return connection;
}

QCoro::Task<FileListDto> RemoteApiClient::listFolder(
    Device device, FavoriteDevice favorite, QString rootId, QString path, CancelTokenPtr cancel)
{
    const QString pairId = prepareFilesRequest(device, favorite);
    const QueryParameters query { { QStringLiteral("pairId"), pairId }, { QStringLiteral("rootId"), rootId },
        { QStringLiteral("path"), path } };
    PeerRequest get = request(QByteArrayLiteral("GET"), ApiRoute::fileList, device, query);
    const JsonValue answer = co_await sendJson(get, cancel);
    co_return decodeAnswer<FileListDto>(answer);
}

// Returns the call as soon as a successful head is in, with the body still arriving. With a 200
// the wait ends at the headers; with a 404 it goes on until the call has ended, so that the host's
// error code can be read from the body.
QCoro::Task<std::unique_ptr<PeerCall>> RemoteApiClient::startStreamed(
    PeerRequest request, CancelTokenPtr cancel)
{
    std::unique_ptr<PeerCall> call = startCall(request);
    {
        CancelLink link(cancel, *call);
        co_await waitForAnswerHeaders(*call);
        const int status = call->statusCode();
        if (!call->isFinished() && (status < 200 || status > 299))
            co_await waitUntilFinished(*call); // the error body is read when the call ends
    }
    // Also catches a cancel or a lost connection before the headers came, in which case there is
    // no status to judge by.
    if (call->failure() != PeerFailure::none)
        throw mapApiError(call->error());
    co_return call;
}

QCoro::Task<std::unique_ptr<FileEntryStream>> RemoteApiClient::streamTree(
    Device device, FavoriteDevice favorite, QString rootId, QString path, CancelTokenPtr cancel)
{
    const QString pairId = prepareFilesRequest(device, favorite);
    const QueryParameters query { { QStringLiteral("pairId"), pairId }, { QStringLiteral("rootId"), rootId },
        { QStringLiteral("path"), path } };
    PeerRequest get = request(QByteArrayLiteral("GET"), ApiRoute::fileTree, device, query);
    std::unique_ptr<PeerCall> call = co_await startStreamed(get, cancel);
    // The link in startStreamed ended with the headers, so the token is passed on to both stream
    // layers to keep the rest of the listing cancelable.
    co_return std::make_unique<TreeEventStream>(
        std::make_unique<ReplyByteStream>(std::move(call), cancel), cancel);
}

// Opens a file's content and returns once the head of a successful answer is in; the caller then
// pulls the body from the response. An error answer throws before any stream is made.
QCoro::Task<RemoteContentResponse> RemoteApiClient::openContent(Device device, FavoriteDevice favorite,
    QString rootId, QString path, FileContentPurpose purpose, CancelTokenPtr cancel)
{
    const QString pairId = prepareFilesRequest(device, favorite);
    const QueryParameters query { { QStringLiteral("pairId"), pairId }, { QStringLiteral("rootId"), rootId },
        { QStringLiteral("path"), path }, { QStringLiteral("purpose"), enumName(purpose) } };
    PeerRequest get = request(QByteArrayLiteral("GET"), ApiRoute::fileContent, device, query);
    // Uncompressed, so that the length checks compare the bytes that came over the wire.
    get.rawHeaders.append({ QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity") });
    std::unique_ptr<ContentExchange> exchange = startContentExchange(m_container, get);
    {
        // Covers only the wait for the head. The stream made at the end sets up its own link, and
        // a token canceled between the two takes effect there at once.
        CancelLink link(cancel, *exchange);
        // An error answer is read whole before it is mapped.
        while (!exchange->isFinished()
            && (!exchange->hasAnswerHead() || !isSuccessStatus(exchange->statusCode()))) {
            auto event = nextExchangeEvent(*exchange);
            co_await event;
        }
    }
    if (exchange->failure() != PeerFailure::none)
        throw mapApiError(exchange->error());
    RemoteContentResponse response;
    if (const std::optional<QByteArray> length = exchange->header("content-length")) {
        bool isNumber = false;
        const qint64 value = length->trimmed().toLongLong(&isNumber);
        // A missing or non-numeric length leaves contentLength at its default instead of failing
        // the download.
        if (isNumber)
            response.contentLength = value;
    }
    if (const std::optional<QByteArray> type = exchange->header("content-type")) {
        // Cuts off the parameters: "text/plain; charset=utf-8" becomes "text/plain".
        const qsizetype semicolon = type->indexOf(';');
        response.mediaType = QString::fromLatin1(semicolon < 0 ? *type : type->left(semicolon));
    }
    // Moves the exchange away, so the headers have to be read before this line.
    response.body = std::make_unique<ExchangeByteStream>(std::move(exchange), cancel);
    co_return response;
}

QCoro::Task<FileEntryDto> RemoteApiClient::renameRemoteEntry(
    Device device, FavoriteDevice favorite, QString rootId, QString path, QString newName)
{
    PeerRequest post = request(QByteArrayLiteral("POST"), ApiRoute::fileEntryRename, device);
    // prepareFilesRequest runs while the body is built, which is still before sendJson sends
    // anything; the certificate is therefore registered in time. The other JSON requests rely on
    // the same order.
    post.body
        = toJsonText(RenameEntryRequestDto { prepareFilesRequest(device, favorite), rootId, path, newName });
    const JsonValue answer = co_await sendJson(post);
    co_return decodeAnswer<FileEntryDto>(answer);
}

// The retry token goes into the body as given, and the host's answer is returned undecided: what
// to do with it is up to the caller.
QCoro::Task<DeleteEntryResponseDto> RemoteApiClient::deleteRemoteEntry(Device device, FavoriteDevice favorite,
    QString rootId, QString path, std::optional<QString> permanentRetryToken)
{
    PeerRequest post = request(QByteArrayLiteral("POST"), ApiRoute::fileEntryDelete, device);
    post.body = toJsonText(
        DeleteEntryRequestDto { prepareFilesRequest(device, favorite), rootId, path, permanentRetryToken });
    const JsonValue answer = co_await sendJson(post);
    co_return decodeAnswer<DeleteEntryResponseDto>(answer);
}

QCoro::Task<FileEntryDto> RemoteApiClient::createRemoteFolder(
    Device device, FavoriteDevice favorite, QString rootId, QString parentPath, QString name)
{
    PeerRequest post = request(QByteArrayLiteral("POST"), ApiRoute::fileFolderCreate, device);
    post.body = toJsonText(
        CreateFolderRequestDto { prepareFilesRequest(device, favorite), rootId, parentPath, name });
    const JsonValue answer = co_await sendJson(post);
    co_return decodeAnswer<FileEntryDto>(answer);
}

QCoro::Task<PrepareUploadResponseDto> RemoteApiClient::prepareRemoteUpload(Device device,
    FavoriteDevice favorite, QString rootId, QString parentPath, QList<UploadFileMetadataDto> files,
    QMap<QString, UploadConflictPolicy> conflictPolicies, std::optional<QString> sessionId)
{
    PrepareUploadRequestDto body;
    body.pairId = prepareFilesRequest(device, favorite);
    body.sessionId = sessionId;
    body.rootId = rootId;
    body.parentPath = parentPath;
    body.files = files;
    // The policies travel as their enum names, keyed as the caller keyed them.
    for (auto it = conflictPolicies.cbegin(); it != conflictPolicies.cend(); ++it)
        body.conflictPolicies.insert(it.key(), enumName(it.value()));
    PeerRequest post = request(QByteArrayLiteral("POST"), ApiRoute::fileUploadPrepare, device);
    post.body = toJsonText(body);
    const JsonValue answer = co_await sendJson(post);
    co_return decodeAnswer<PrepareUploadResponseDto>(answer);
}

// Streams one file to the host within a prepared session and returns the entry the host answers
// with. The size is announced with the request and is also the total given to onProgress, so it
// has to match what the content stream delivers.
QCoro::Task<FileEntryDto> RemoteApiClient::uploadFileContent(Device device, FavoriteDevice favorite,
    QString sessionId, QString fileId, QString token, QString contentType, qint64 size,
    std::unique_ptr<ByteStream> content, UploadProgressCallback onProgress, CancelTokenPtr cancel)
{
    const QString pairId = prepareFilesRequest(device, favorite);
    const QueryParameters query { { QStringLiteral("pairId"), pairId },
        { QStringLiteral("sessionId"), sessionId }, { QStringLiteral("fileId"), fileId },
        { QStringLiteral("token"), token } };
    PeerRequest post = request(QByteArrayLiteral("POST"), ApiRoute::fileUploadContent, device, query);
    post.contentType = contentType.toUtf8();
    post.rawHeaders.append({ QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity") });
    std::unique_ptr<ContentExchange> exchange
        = startContentExchange(m_container, post, std::move(content), size);
    if (onProgress)
        exchange->setSendProgress([onProgress, size](qint64 sent) { onProgress(sent, size); });
    {
        // Held until the exchange has ended, so the token can stop the upload at any point,
        // including the wait for the answer after the last byte.
        CancelLink link(cancel, *exchange);
        auto finished = waitUntilFinished(*exchange);
        co_await finished;
    }
    // Checked before the exchange's own failure: when reading the local content fails, the request
    // breaks too, and the caller should see the cause rather than the broken request.
    if (std::exception_ptr failure = exchange->bodyFailure())
        std::rethrow_exception(failure);
    if (exchange->failure() != PeerFailure::none)
        throw mapApiError(exchange->error());
    const QByteArray answer = exchange->takeBody();
    co_return decodeAnswer<FileEntryDto>(decodeObject(answer, FileEntryDto::recordName()));
}

// Tells the host to drop an upload session. The answer's body is ignored, so completing without an
// exception is the only sign of success.
QCoro::Task<void> RemoteApiClient::cancelRemoteUpload(
    Device device, FavoriteDevice favorite, QString sessionId)
{
    PeerRequest post = request(QByteArrayLiteral("POST"), ApiRoute::fileUploadCancel, device);
    post.body = toJsonText(CancelUploadRequestDto { prepareFilesRequest(device, favorite), sessionId });
    PeerHttpClient& client = m_container.read(httpClientsProvider).transferClient();
    try {
        co_await client.send(post);
    } catch (const PeerHttpError& error) {
        throw mapApiError(error);
    }
}

} // namespace wendaro
