#pragma once

#include "core/enums/api_route.h"
#include "core/enums/file_content_purpose.h"
#include "core/enums/upload_conflict_policy.h"
#include "core/files/cancel_token.h"
#include "core/files/file_source.h"
#include "core/providers/provider_container.h"
#include "core/records/device.h"
#include "core/records/favorite_device.h"
#include "core/records/files_api/delete_entry_request_dto.h"
#include "core/records/files_api/file_entry_dto.h"
#include "core/records/files_api/file_list_dto.h"
#include "core/records/files_api/prepare_upload_response_dto.h"
#include "core/records/files_api/upload_file_metadata_dto.h"
#include "transfers/api/paired_connection.h"
#include "transfers/api/remote_api_exception.h"
#include "transfers/api/remote_content_response.h"
#include "transfers/clients/peer_request.h"
#include "transfers/clients/peer_urls.h"

#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace wendaro {

class PeerCall;

// The files API of a paired host, one request per operation on the transfer client. Every
// request expects the host's pinned certificate and carries the pairing's pairId; a
// favourite without pairId fails before anything is sent. Failures arrive as
// RemoteApiException (fetchRoots excepted: see there); an answer that is not the expected
// JSON object as MappingError.
class RemoteApiClient {
public:
    explicit RemoteApiClient(ProviderContainer& container);

    // Leaves a failed request as the client's PeerHttpError: the pairing flow handles 401
    // before it maps the rest.
    QCoro::Task<PairedConnection> fetchRoots(Device device, FavoriteDevice favorite);
    QCoro::Task<FileListDto> listFolder(
        Device device, FavoriteDevice favorite, QString rootId, QString path, CancelTokenPtr cancel);
    QCoro::Task<std::unique_ptr<FileEntryStream>> streamTree(
        Device device, FavoriteDevice favorite, QString rootId, QString path, CancelTokenPtr cancel);
    QCoro::Task<RemoteContentResponse> openContent(Device device, FavoriteDevice favorite, QString rootId,
        QString path, FileContentPurpose purpose, CancelTokenPtr cancel);
    QCoro::Task<FileEntryDto> renameRemoteEntry(
        Device device, FavoriteDevice favorite, QString rootId, QString path, QString newName);
    QCoro::Task<DeleteEntryResponseDto> deleteRemoteEntry(Device device, FavoriteDevice favorite,
        QString rootId, QString path, std::optional<QString> permanentRetryToken);
    QCoro::Task<FileEntryDto> createRemoteFolder(
        Device device, FavoriteDevice favorite, QString rootId, QString parentPath, QString name);
    QCoro::Task<PrepareUploadResponseDto> prepareRemoteUpload(Device device, FavoriteDevice favorite,
        QString rootId, QString parentPath, QList<UploadFileMetadataDto> files,
        QMap<QString, UploadConflictPolicy> conflictPolicies, std::optional<QString> sessionId);
    // Sends exactly `size` bytes of the stream; a stream that fails ends the request and its
    // own failure is thrown.
    QCoro::Task<FileEntryDto> uploadFileContent(Device device, FavoriteDevice favorite, QString sessionId,
        QString fileId, QString token, QString contentType, qint64 size, std::unique_ptr<ByteStream> content,
        UploadProgressCallback onProgress, CancelTokenPtr cancel);
    QCoro::Task<void> cancelRemoteUpload(Device device, FavoriteDevice favorite, QString sessionId);

private:
    // Registers the host's certificate for this request and logs it; answers the pairId.
    QString prepareFilesRequest(const Device& device, const FavoriteDevice& favorite);
    PeerRequest request(
        QByteArray method, ApiRoute route, const Device& device, const QueryParameters& query = {});
    // Starts a request on the transfer client; a request refused before sending is mapped.
    std::unique_ptr<PeerCall> startCall(const PeerRequest& request);
    // Sends a JSON request and answers the decoded JSON object of the answer.
    QCoro::Task<JsonValue> sendJson(PeerRequest request, CancelTokenPtr cancel = {});
    // Starts a streamed GET and completes once its 2xx headers are in.
    QCoro::Task<std::unique_ptr<PeerCall>> startStreamed(PeerRequest request, CancelTokenPtr cancel);

    ProviderContainer& m_container;
};

inline const Provider<RemoteApiClient> remoteApiClientProvider { "remoteApiClientProvider",
    [](ProviderContainer& container) { return std::make_shared<RemoteApiClient>(container); } };

} // namespace wendaro
