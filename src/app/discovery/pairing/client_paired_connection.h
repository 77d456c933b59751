#pragma once

#include "core/files/browse_session.h"
#include "core/providers/provider_container.h"
#include "core/records/device.h"
#include "transfers/api/paired_connection.h"
#include "transfers/api/remote_api_client.h"

#include <optional>
#include <QCoro/QCoroTask>

namespace wendaro {

// Makes sure the device is paired (asking for a pairing when it is not) and fetches its
// shared roots. Nothing when no pairing could be had, or when the host no longer knows
// this pairing: then the user is told and a new pair request follows 2 s later. Other
// failed requests are thrown as RemoteApiException.
QCoro::Task<std::optional<PairedConnection>> ensurePairedAndFetchRoots(
    ProviderContainer& container, RemoteApiClient& client, Device device);

// A browse session over the paired device's shared roots, or nothing (see above).
QCoro::Task<std::optional<BrowseSession>> connectPairedDevice(ProviderContainer& container, Device device);

} // namespace wendaro
