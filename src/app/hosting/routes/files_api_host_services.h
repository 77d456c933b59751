#pragma once

#include "core/providers/provider_container.h"
#include "hosting/routes/files_api_services.h"

namespace wendaro {

// The files API's services over this application's settings, shared roots and history.
FilesApiServices filesApiHostServices(ProviderContainer& container);

} // namespace wendaro
