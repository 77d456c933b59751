#pragma once

#include "core/enums/device_type.h"
#include "core/records/device.h"
#include "core/records/favorite_device.h"

#include <QList>
#include <QString>

namespace wendaro {

// One listed computer: its stored pairing, or a provisional one for a computer not stored.
struct BrowseEntry {
    FavoriteDevice favorite;
    Device device;
    bool paired = false;
};

// What the Browse tab lists, split into what the filters show and what they hide, each in
// rank order (the order of the paired devices, then the rest as they were found).
struct BrowseEntries {
    QList<BrowseEntry> visible;
    QList<BrowseEntry> hidden;
    // This computer's own card: absent when it cannot share folders.
    bool thisDeviceListed = false;
    bool thisDeviceHidden = false;

    int visibleCount() const { return int(visible.size()) + (thisDeviceListed && !thisDeviceHidden ? 1 : 0); }
};

// The kinds of computer that share folders, and so are listed.
bool isHostingDeviceType(DeviceType type);

// The pairing shown for a computer that is not stored.
FavoriteDevice provisionalFavorite(const Device& device);

BrowseEntries browseEntries(const QList<Device>& nearby, const QList<FavoriteDevice>& favorites,
    const QList<DeviceType>& hiddenTypes, bool hideUnpaired, bool canHost);

// This computer's card: titled with the label of this device, its announced name where
// other cards show an address.
BrowseEntry thisDeviceEntry(const Device& thisDevice);

} // namespace wendaro
