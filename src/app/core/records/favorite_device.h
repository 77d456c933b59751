#pragma once

#include "core/enums/device_type.h"
#include "core/records/record.h"

namespace wendaro {

// A paired device and the rights this device grants it; one list holds the devices paired
// in either direction, at most one per fingerprint.
struct FavoriteDevice {
    WENDARO_RECORD(FavoriteDevice)

    // This side's id of the pairing; the peer sends it back as pairId on its files requests.
    QString id;
    QString fingerprint; // the peer's, lower-case hexadecimal SHA-1; the key of the list
    QString ip; // last known address
    int port = 0; // last known port
    QString alias; // the name the peer gave itself
    DeviceType deviceType = DeviceType::unknown;
    std::optional<QString> deviceModel;
    // The id under which the peer stores this device; none means not paired (yet).
    std::optional<QString> pairId;
    bool allowRead = true;
    bool allowWrite = true; // needs allowRead as well
    bool hideDevice = false;
    std::optional<QString> editedAlias; // shown instead of alias when set

    void normalize() { fingerprint = fingerprint.toLower(); }

    static auto fields()
    {
        return std::tuple { field("id", &FavoriteDevice::id),
            field("fingerprint", &FavoriteDevice::fingerprint), field("ip", &FavoriteDevice::ip),
            field("port", &FavoriteDevice::port), field("alias", &FavoriteDevice::alias),
            field("deviceType", &FavoriteDevice::deviceType),
            optionalField("deviceModel", &FavoriteDevice::deviceModel),
            optionalField("pairId", &FavoriteDevice::pairId),
            optionalField("allowRead", &FavoriteDevice::allowRead),
            optionalField("allowWrite", &FavoriteDevice::allowWrite),
            optionalField("hideDevice", &FavoriteDevice::hideDevice),
            optionalField("editedAlias", &FavoriteDevice::editedAlias) };
    }
};

// The name a paired device is shown and recorded by: its edited alias, else (also when the
// edited alias is empty) its alias.
QString shownName(const FavoriteDevice& device);

} // namespace wendaro
