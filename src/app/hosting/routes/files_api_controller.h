#pragma once

#include "core/providers/provider_container.h"
#include "hosting/http/http_request.h"
#include "hosting/http/http_response.h"
#include "hosting/http/rate_limiter.h"
#include "hosting/http/request_router.h"
#include "hosting/routes/files_api_services.h"
#include "hosting/server/files_api_routes.h"
#include "hosting/server/server_context.h"
#include "hosting/uploads/upload_receiver.h"

#include <memory>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

namespace wendaro {

inline constexpr qint64 kDeleteRetryTokenMs = 120'000;

// What a refused move to the trash hands out: the right to delete exactly this unchanged
// entry permanently, once, from the same pairing, for a short while.
struct DeleteRetryToken {
    QString pairId;
    QString rootId;
    QString path; // as the request gave it
    QString fingerprint; // of the entry when the trash refused it
    qint64 expiresAtMs = 0;
};

// The files API of this computer's shared roots: the handlers, their rate limiters, the
// delete retry tokens and the upload receiver. Made once per server notifier, so the
// limiters' buckets outlive a restart; the sessions and tokens end with each stop.
class FilesApiController final : public FilesApiRoutes,
                                 public std::enable_shared_from_this<FilesApiController> {
public:
    FilesApiController(
        ServerContext context, FilesApiServices services, RateLimiter::Clock limiterClock = {});

    void registerFilesRoutes(RequestRouter& router) override;
    QCoro::Task<void> cancelAllUploadSessions() override;
    QCoro::Task<bool> cancelUploadSession(QString sessionId) override;

    QCoro::Task<HttpResponse> handleRoots(HttpRequest& request);
    QCoro::Task<HttpResponse> handleList(HttpRequest& request);
    QCoro::Task<HttpResponse> handleTree(HttpRequest& request);
    QCoro::Task<HttpResponse> handleContent(HttpRequest& request);
    QCoro::Task<HttpResponse> handleCreateFolder(HttpRequest& request);
    QCoro::Task<HttpResponse> handleRename(HttpRequest& request);
    QCoro::Task<HttpResponse> handleDelete(HttpRequest& request);

    // Housekeeping at the start of each delete and upload request.
    void expireUploadState();

    UploadReceiver& uploads() { return m_uploads; }
    const FilesApiServices& services() const { return m_services; }

private:
    ProviderContainer& container() { return m_context.container(); }
    // The failing answer of the checks shared by list, tree and content, or nothing.
    std::optional<HttpResponse> checkReadLocation(
        HttpRequest& request, RateLimiter& limiter, bool allowEmpty, FavoriteDevice& device);

    ServerContext m_context;
    FilesApiServices m_services;
    RateLimiter m_readsLimiter;
    RateLimiter m_downloadsLimiter;
    RateLimiter m_writesLimiter;
    QHash<QString, DeleteRetryToken> m_retryTokens;
    UploadReceiver m_uploads;
};

} // namespace wendaro
