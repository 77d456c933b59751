#pragma once

#include <QtGlobal>

namespace wendaro {

// TCP and UDP ports outside this range are never used.
constexpr bool isPortInRange(qint64 port)
{
    return port >= 1 && port <= 65535;
}

} // namespace wendaro
