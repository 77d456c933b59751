#pragma once

#include "core/records/record.h"

namespace wendaro {

// One IPv4 address of one network interface, in the order in which the platform lists
// interfaces and their addresses.
struct InterfaceAddress {
    WENDARO_RECORD(InterfaceAddress)

    QString address;
    QString interfaceName;
    int interfaceIndex = 0;

    static auto fields()
    {
        return std::tuple { field("address", &InterfaceAddress::address),
            field("interfaceName", &InterfaceAddress::interfaceName),
            field("interfaceIndex", &InterfaceAddress::interfaceIndex) };
    }
};

} // namespace wendaro
