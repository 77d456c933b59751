#pragma once

#include "hosting/http/http_response.h"

#include <optional>

namespace wendaro {

// Whether this platform hosts shared folders (the desktop systems).
constexpr bool isFileHostingSupported()
{
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    return false;
#else
    return true;
#endif
}

// Nothing when hosting is supported, else 501 "file-host-unsupported".
std::optional<HttpResponse> fileHostingUnsupportedResponse();

} // namespace wendaro
