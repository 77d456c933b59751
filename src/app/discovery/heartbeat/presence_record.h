#pragma once

#include <optional>
#include <QtGlobal>

namespace wendaro {

// Times are wall-clock microseconds since the epoch.
using DiscoveryTime = qint64;

inline constexpr DiscoveryTime kSecondUs = 1'000'000;
inline constexpr DiscoveryTime kRegularCheckIntervalUs = 30 * kSecondUs;
inline constexpr DiscoveryTime kAnnouncedCheckIntervalUs = 180 * kSecondUs;
inline constexpr DiscoveryTime kRecentAnnouncementUs = 300 * kSecondUs;
inline constexpr DiscoveryTime kStaleAfterUs = 600 * kSecondUs;
inline constexpr DiscoveryTime kPresencePruneSpacingUs = 30 * kSecondUs;

// What is known of one fingerprint's signs of life.
struct PresenceRecord {
    std::optional<DiscoveryTime> lastContact; // last successful contact
    std::optional<DiscoveryTime> lastUdp; // last multicast announcement
    std::optional<DiscoveryTime> lastMdns; // last DNS-SD sighting
    std::optional<DiscoveryTime> lastCheck; // last heartbeat check started, or last contact
    int failedChecks = 0; // since the last successful contact
};

// The later of the two announcement times, or the one that is set.
std::optional<DiscoveryTime> latestAnnouncement(const PresenceRecord& record);

// Announced by multicast or DNS-SD at most 300 s before now.
bool recentlyAnnounced(const PresenceRecord& record, DiscoveryTime now);

// The later of when the device was last recorded (its address's time, else the record's last
// contact) and a recent announcement.
std::optional<DiscoveryTime> lastSignOfLife(
    std::optional<DiscoveryTime> seenAt, const PresenceRecord* record, DiscoveryTime now);

bool isStale(std::optional<DiscoveryTime> signOfLife, DiscoveryTime now);

// Whether the heartbeat should check the device now: every 30 s, every 180 s when it keeps
// announcing itself, and always when nothing is known of it.
bool isDueForCheck(const PresenceRecord* record, std::optional<DiscoveryTime> signOfLife, DiscoveryTime now);

} // namespace wendaro
