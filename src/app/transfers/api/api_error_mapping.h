#pragma once

#include "transfers/api/remote_api_exception.h"
#include "transfers/clients/peer_http_error.h"

namespace wendaro {

// The exception for a failed request: the code of the host's JSON error body when it has
// one, else a code by status; "network-error" when no answer arrived at all.
RemoteApiException mapApiError(const PeerHttpError& error);

} // namespace wendaro
