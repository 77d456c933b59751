/*
 * Sorts the computers found nearby into those the Browse tab shows and those its filters hide.
 * browseEntries() skips the types that cannot host, ranks the others by their place among the
 * favorites, files each into one of two lists and sorts both by rank. It starts from the nearby
 * computers, so a stored pairing whose computer is not found gives no entry. This computer is
 * reported only by two flags; the caller adds its card from thisDeviceEntry().
 */
#include "screens/browse/browse_entries.h"

#include "screens/common/screen_format.h"

#include <algorithm>

namespace wendaro {

namespace {

// 1048576, which has to stay above any real index in the favorites: it sorts computers without a
// stored pairing last and also marks them as not stored.
constexpr qsizetype kUnstoredRank = qsizetype(1) << 20;

} // namespace

bool isHostingDeviceType(DeviceType type)
{
    return type == DeviceType::mac || type == DeviceType::windows || type == DeviceType::linux;
}

FavoriteDevice provisionalFavorite(const Device& device)
{
    FavoriteDevice favorite;
    favorite.id = QStringLiteral("unpaired_") + device.fingerprint;
    favorite.alias = device.alias;
    favorite.deviceModel = device.deviceModel;
    favorite.deviceType = device.deviceType;
    favorite.fingerprint = device.fingerprint;
    favorite.ip = device.ip;
    favorite.port = device.port;
    favorite.allowRead = true;
    favorite.allowWrite = true;
    return favorite;
}

BrowseEntries browseEntries(const QList<Device>& nearby, const QList<FavoriteDevice>& favorites,
    const QList<DeviceType>& hiddenTypes, bool hideUnpaired, bool canHost)
{
    const auto rankOf = [&favorites](const QString& fingerprint) {
        for (qsizetype at = 0; at < favorites.size(); ++at) {
            // Letter case is ignored, so "AB12" finds a stored "ab12". Of duplicates, the first
            // gives the rank.
            if (favorites.at(at).fingerprint.compare(fingerprint, Qt::CaseInsensitive) == 0)
                return at;
        }
        return kUnstoredRank;
    };
    struct Ranked {
        qsizetype rank;
        BrowseEntry entry;
    };
    QList<Ranked> visible;
    QList<Ranked> hidden;
    for (const Device& device : nearby) {
        if (!isHostingDeviceType(device.deviceType))
            continue;
        const qsizetype rank = rankOf(device.fingerprint);
        const bool stored = rank != kUnstoredRank;
        // The rank is an index into the favorites only when stored is true.
        BrowseEntry entry { stored ? favorites.at(rank) : provisionalFavorite(device), device, false };
        entry.paired = stored && entry.favorite.pairId.has_value();
        // The type filter applies to both kinds. Past it, a stored computer follows its own
        // hideDevice and only one not stored follows hideUnpaired, so a stored computer without a
        // pairId stays listed when hideUnpaired is on.
        const bool shown = !hiddenTypes.contains(device.deviceType)
            && (stored ? !entry.favorite.hideDevice : !hideUnpaired);
        (shown ? visible : hidden).append({ rank, std::move(entry) });
    }
    // Stable, so computers of one rank keep the order they were found in.
    const auto byRank = [](const Ranked& a, const Ranked& b) { return a.rank < b.rank; };
    std::stable_sort(visible.begin(), visible.end(), byRank);
    std::stable_sort(hidden.begin(), hidden.end(), byRank);

    BrowseEntries entries;
    for (Ranked& ranked : visible)
        entries.visible.append(std::move(ranked.entry));
    for (Ranked& ranked : hidden)
        entries.hidden.append(std::move(ranked.entry));
    entries.thisDeviceListed = canHost;
    entries.thisDeviceHidden = canHost && hiddenTypes.contains(DeviceType::thisDevice);
    return entries;
}

BrowseEntry thisDeviceEntry(const Device& thisDevice)
{
    FavoriteDevice favorite;
    favorite.id = QStringLiteral("this_device");
    favorite.alias = deviceTypeLabel(DeviceType::thisDevice);
    favorite.allowRead = true;
    favorite.allowWrite = true;
    favorite.deviceModel = thisDevice.deviceModel;
    favorite.deviceType = thisDevice.deviceType;
    favorite.fingerprint = thisDevice.fingerprint;
    favorite.ip = thisDevice.ip;
    favorite.port = thisDevice.port;
    Device shown = thisDevice;
    shown.ip = thisDevice.alias;
    // Marked as paired, so the title gets no " *".
    return { favorite, shown, true };
}

} // namespace wendaro
