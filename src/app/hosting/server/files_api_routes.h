#pragma once

#include "core/providers/provider_container.h"
#include "hosting/http/request_router.h"
#include "hosting/server/server_context.h"

#include <functional>
#include <memory>
#include <QCoro/QCoroTask>

namespace wendaro {

// The files API as the server lifecycle drives it. One object is made per server notifier
// and kept across stops and starts, so its rate-limit buckets survive a restart.
class FilesApiRoutes {
public:
    virtual ~FilesApiRoutes() = default;
    // Registers the files API routes (after the device routes) on a fresh router.
    virtual void registerFilesRoutes(RequestRouter& router) = 0;
    // Cancels every upload session and forgets the canceled marks (run at every stop).
    virtual QCoro::Task<void> cancelAllUploadSessions() = 0;
    // Ends one incoming upload at the host user's wish; false when no such session runs.
    virtual QCoro::Task<bool> cancelUploadSession(QString sessionId);
};

// Makes the files API controller for a notifier.
using FilesApiFactory = std::function<std::shared_ptr<FilesApiRoutes>(ServerContext context)>;

// One that registers no route, for tests without the files API.
std::shared_ptr<FilesApiRoutes> noFilesApi(ServerContext context);
// The files API over this application's shared roots and history.
std::shared_ptr<FilesApiRoutes> hostFilesApi(ServerContext context);

inline const Provider<FilesApiFactory> filesApiFactoryProvider { "filesApiFactoryProvider",
    [](ProviderContainer&) { return std::make_shared<FilesApiFactory>(hostFilesApi); } };

} // namespace wendaro
