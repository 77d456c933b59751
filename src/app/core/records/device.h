#pragma once

#include "core/enums/device_type.h"
#include "core/records/record.h"

namespace wendaro {

// A device found on the network, or this device.
struct Device {
    WENDARO_RECORD(Device)

    QString ip; // dotted IPv4 address at which the device was reached or heard
    int port = 0; // port of its HTTPS server
    QString fingerprint; // lower-case hexadecimal SHA-1 of its certificate
    QString alias;
    std::optional<QString> deviceModel;
    DeviceType deviceType = DeviceType::unknown;

    // Fingerprints are compared in lower case everywhere.
    void normalize() { fingerprint = fingerprint.toLower(); }

    static auto fields()
    {
        return std::tuple { field("ip", &Device::ip), field("port", &Device::port),
            field("fingerprint", &Device::fingerprint), field("alias", &Device::alias),
            field("deviceModel", &Device::deviceModel), field("deviceType", &Device::deviceType) };
    }
};

} // namespace wendaro
