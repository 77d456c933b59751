#pragma once

#include "core/records/device.h"
#include "core/records/insertion_ordered_map.h"
#include "core/records/record.h"

namespace wendaro {

// The devices found on the network.
struct NearbyDevicesState {
    WENDARO_RECORD(NearbyDevicesState)

    QSet<QString> runningIps; // local addresses whose subnet scan is running
    InsertionOrderedMap<Device> devices; // by IPv4 address, in the order they were found
    bool scanningNow = false; // a smart scan is running
    bool discoverable = false; // this device takes part in discovery

    static auto fields()
    {
        return std::tuple { field("runningIps", &NearbyDevicesState::runningIps),
            field("devices", &NearbyDevicesState::devices),
            field("scanningNow", &NearbyDevicesState::scanningNow),
            field("discoverable", &NearbyDevicesState::discoverable) };
    }
};

} // namespace wendaro
