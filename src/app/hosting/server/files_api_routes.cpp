#include "hosting/server/files_api_routes.h"

namespace wendaro {

namespace {
class NoFilesApi final : public FilesApiRoutes {
public:
    void registerFilesRoutes(RequestRouter&) override {}
    QCoro::Task<void> cancelAllUploadSessions() override { co_return; }
};
}  // namespace

std::shared_ptr<FilesApiRoutes> noFilesApi(ServerContext)
{
    return std::make_shared<NoFilesApi>();
}

}  // namespace wendaro
