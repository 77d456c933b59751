#pragma once

#include "core/enums/device_type.h"
#include "core/records/favorite_device.h"
#include "core/records/recent_file_entry.h"
#include "hosting/uploads/active_upload.h"

#include <optional>
#include <QList>
#include <QString>

namespace wendaro {

// One chip of the Recent tab's device bar; no id for this computer's own activity.
struct RecentDeviceGroup {
    std::optional<QString> id;
    QString name;
    DeviceType deviceType = DeviceType::unknown;
    bool operator==(const RecentDeviceGroup&) const = default;
};

// The devices of the incoming uploads and of the history (newest first), the paired ones
// moved to the front in the order of the paired devices, and this computer last when it
// did something itself.
QList<RecentDeviceGroup> recentDeviceGroups(const QList<ActiveUpload>& uploads,
    const QList<RecentFileEntry>& history, const QList<FavoriteDevice>& paired);

// The device filter of the history, kept for the whole process: the home shell's
// clear-history button reads it, and the tab restores it when it is made again.
struct HistoryDeviceSelection {
    int index = -1;
    int groupCount = 0;
    std::optional<QString> id;
    std::optional<QString> name;
    bool operator==(const HistoryDeviceSelection&) const = default;
};

HistoryDeviceSelection& historyDeviceSelection();

// The selection a build restores over these groups from what was kept: a group chosen only
// because it was the only one is dropped once a second appears, a kept group is found again
// by its id, and a single group is chosen by itself.
HistoryDeviceSelection restoreHistoryDeviceSelection(
    const HistoryDeviceSelection& kept, const QList<RecentDeviceGroup>& groups);

// Whether the entry belongs to the group: the device's, or this computer's own activity.
bool isInGroup(const RecentFileEntry& entry, const RecentDeviceGroup& group);

} // namespace wendaro
