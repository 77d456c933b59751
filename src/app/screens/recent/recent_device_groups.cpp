/*
 * Derives the Recent tab's device groups from uploads, history and paired devices, and keeps track
 * of which group is selected. Groups are rebuilt from scratch on each call, so a selection is
 * carried over by id rather than by position. The kept selection is a single object for the
 * process; the restoring function only computes a new value and leaves storing it to the caller.
 */
#include "screens/recent/recent_device_groups.h"

#include "screens/common/screen_format.h"

namespace wendaro {

namespace {

const FavoriteDevice* pairedWith(const QList<FavoriteDevice>& paired, const QString& fingerprint)
{
    // Case is ignored, so "AB12" and "ab12" are one device.
    for (const FavoriteDevice& device : paired) {
        if (device.fingerprint.compare(fingerprint, Qt::CaseInsensitive) == 0)
            return &device;
    }
    return nullptr;
}

bool hasGroup(const QList<RecentDeviceGroup>& groups, const QString& fingerprint)
{
    for (const RecentDeviceGroup& group : groups) {
        if (group.id && group.id->compare(fingerprint, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QList<RecentDeviceGroup> recentDeviceGroups(const QList<ActiveUpload>& uploads,
    const QList<RecentFileEntry>& history, const QList<FavoriteDevice>& paired)
{
    QList<RecentDeviceGroup> groups;
    for (const ActiveUpload& upload : uploads) {
        const QString& fingerprint = upload.sender.fingerprint;
        // The first mention of a device makes its group. Uploads are read before the history, so
        // their name and type win for a device that is not paired.
        if (hasGroup(groups, fingerprint))
            continue;
        const FavoriteDevice* device = pairedWith(paired, fingerprint);
        // For a paired device the user's edited alias comes first, then its stored alias; the
        // sender's own name serves only unpaired ones.
        groups.append(
            { fingerprint, device ? device->editedAlias.value_or(device->alias) : upload.sender.alias,
                device ? device->deviceType : upload.sender.deviceType });
    }
    bool localSeen = false;
    for (const RecentFileEntry& entry : history) {
        if (entry.direction == RecentFileDirection::local) {
            localSeen = true;
            continue;
        }
        if (!entry.peerFingerprint || hasGroup(groups, *entry.peerFingerprint))
            continue;
        const FavoriteDevice* device = pairedWith(paired, *entry.peerFingerprint);
        groups.append(
            { *entry.peerFingerprint, device ? device->editedAlias.value_or(device->alias) : entry.peerAlias,
                device ? device->deviceType : entry.peerDeviceType });
    }
    // Slots before `front` are already placed. With groups A, B, C and paired devices C, A, first
    // C moves to slot 0, then A to slot 1, giving C, A, B. A paired device without a group leaves
    // `front` unchanged.
    qsizetype front = 0;
    for (const FavoriteDevice& device : paired) {
        for (qsizetype at = front; at < groups.size(); ++at) {
            if (groups.at(at).id && groups.at(at).id->compare(device.fingerprint, Qt::CaseInsensitive) == 0) {
                RecentDeviceGroup moved = groups.takeAt(at);
                groups.insert(front++, std::move(moved));
                break;
            }
        }
    }
    if (localSeen)
        groups.append({ std::nullopt, deviceTypeLabel(DeviceType::thisDevice), DeviceType::mac });
    return groups;
}

HistoryDeviceSelection& historyDeviceSelection()
{
    // Created at the first call and returned by reference, so callers change the one kept object.
    static HistoryDeviceSelection selection;
    return selection;
}

HistoryDeviceSelection restoreHistoryDeviceSelection(
    const HistoryDeviceSelection& kept, const QList<RecentDeviceGroup>& groups)
{
    const int count = int(groups.size());
    int index = -1;
    // A kept count of 1 with 2 groups now skips the lookup and leaves -1, meaning no selection.
    if (!(kept.groupCount == 1 && count > 1)) {
        index = kept.index;
        if (index >= 0) {
            index = -1;
            for (int at = 0; at < count; ++at) {
                // This computer's group has no id and is found by a kept empty id.
                if (groups.at(at).id == kept.id) {
                    index = at;
                    break;
                }
            }
        }
    }
    if (count == 1 && index == -1)
        index = 0;
    // With no valid index the defaults are returned, so the group count becomes 0 rather than the
    // current count.
    if (index >= 0 && index < count)
        return { index, count, groups.at(index).id, groups.at(index).name };
    return {};
}

bool isInGroup(const RecentFileEntry& entry, const RecentDeviceGroup& group)
{
    // An entry without a peer fingerprint belongs to no device's group.
    if (!group.id)
        return entry.direction == RecentFileDirection::local;
    return entry.peerFingerprint && entry.peerFingerprint->compare(*group.id, Qt::CaseInsensitive) == 0;
}

} // namespace wendaro
