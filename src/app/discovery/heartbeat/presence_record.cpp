/*
 * Judges from recorded times and a caller-given now whether a device still counts as alive and
 * whether to check it. Announcement times are merged first, and the resulting sign of life then
 * decides staleness. Nothing here reads a clock or keeps state.
 */
#include "discovery/heartbeat/presence_record.h"

#include <algorithm>

namespace wendaro {

namespace {

// A set time wins over an unset one; two unset times give an unset result.
std::optional<DiscoveryTime> later(std::optional<DiscoveryTime> a, std::optional<DiscoveryTime> b)
{
    if (a && b) {
        return std::max(*a, *b);
    }
    return a ? a : b;
}

} // namespace

std::optional<DiscoveryTime> latestAnnouncement(const PresenceRecord& record)
{
    return later(record.lastUdp, record.lastMdns);
}

bool recentlyAnnounced(const PresenceRecord& record, DiscoveryTime now)
{
    const std::optional<DiscoveryTime> announced = latestAnnouncement(record);
    return announced && now - *announced <= kRecentAnnouncementUs;
}

std::optional<DiscoveryTime> lastSignOfLife(
    std::optional<DiscoveryTime> seenAt, const PresenceRecord* record, DiscoveryTime now)
{
    std::optional<DiscoveryTime> seen = seenAt;
    if (!seen && record) {
        seen = record->lastContact;
    }
    // An announcement older than 300 s is dropped: contact 700 s ago with one 400 s ago stays
    // stale, with one 200 s ago it does not.
    std::optional<DiscoveryTime> announced;
    if (record && recentlyAnnounced(*record, now)) {
        announced = latestAnnouncement(*record);
    }
    return later(seen, announced);
}

bool isStale(std::optional<DiscoveryTime> signOfLife, DiscoveryTime now)
{
    return !signOfLife || now - *signOfLife > kStaleAfterUs;
}

bool isDueForCheck(const PresenceRecord* record, std::optional<DiscoveryTime> signOfLife, DiscoveryTime now)
{
    if (!record || isStale(signOfLife, now) || !record->lastCheck) {
        return true;
    }
    const DiscoveryTime interval
        = recentlyAnnounced(*record, now) ? kAnnouncedCheckIntervalUs : kRegularCheckIntervalUs;
    return now - *record->lastCheck >= interval;
}

} // namespace wendaro
