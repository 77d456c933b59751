/*
 * Ties the files API's services to one container through lambdas that do their lookups when
 * called, so settings and shared roots are read afresh each time.
 */
#include "hosting/routes/files_api_host_services.h"

#include "core/settings/settings_notifier.h"
#include "hosting/roots/shared_roots_access.h"

namespace wendaro {

FilesApiServices filesApiHostServices(ProviderContainer& container)
{
    FilesApiServices services;
    // The lambdas keep this plain pointer, so the container must outlive every copy of the
    // returned services.
    ProviderContainer* owner = &container;
    services.createSharedRootsAccess = [owner] { return createSharedRootsAccess(*owner); };
    services.rootModifiedMs = [](FileHostService service, QString rootId) {
        return rootModifiedMs(std::move(service), std::move(rootId));
    };
    services.useTrashForDeletes
        = [owner] { return owner->read(settingsProvider).state().useTrashForDeletes; };
    services.recordIncomingActivity = [owner](FavoriteDevice device, IncomingActivity activity) {
        return recordIncomingActivity(*owner, std::move(device), std::move(activity));
    };
    return services;
}

} // namespace wendaro
