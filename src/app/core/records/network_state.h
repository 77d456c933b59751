#pragma once

#include "core/records/record.h"

namespace wendaro {

// This device's local network addresses.
struct NetworkState {
    WENDARO_RECORD(NetworkState)

    QList<QString> localIps; // private IPv4 addresses, in preferred order
    bool initialized = false; // false until the addresses have been computed once

    static auto fields()
    {
        return std::tuple { field("localIps", &NetworkState::localIps),
            field("initialized", &NetworkState::initialized) };
    }
};

} // namespace wendaro
