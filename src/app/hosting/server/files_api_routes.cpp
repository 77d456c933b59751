/*
 * Supplies two factories for the files API, one without routes and one backed by the controller,
 * and a default for canceling one upload.
 */
#include "hosting/server/files_api_routes.h"

#include "hosting/routes/files_api_controller.h"
#include "hosting/routes/files_api_host_services.h"

namespace wendaro {

QCoro::Task<bool> FilesApiRoutes::cancelUploadSession(QString)
{
    co_return false;
}

namespace {
class NoFilesApi final : public FilesApiRoutes {
public:
    void registerFilesRoutes(RequestRouter&) override { }
    QCoro::Task<void> cancelAllUploadSessions() override { co_return; }
};
} // namespace

std::shared_ptr<FilesApiRoutes> noFilesApi(ServerContext)
{
    return std::make_shared<NoFilesApi>();
}

std::shared_ptr<FilesApiRoutes> hostFilesApi(ServerContext context)
{
    // Refers to the container itself, not to the context, so it stays valid once the context has
    // moved on.
    ProviderContainer& container = context.container();
    return std::make_shared<FilesApiController>(std::move(context), filesApiHostServices(container));
}

} // namespace wendaro
