#pragma once

#include "core/enums/device_type.h"
#include "core/enums/recent_file_action.h"
#include "core/enums/recent_file_direction.h"
#include "core/records/record.h"

namespace wendaro {

// One recorded transfer or file operation of the recent-files history.
struct RecentFileEntry {
    WENDARO_RECORD(RecentFileEntry)

    QString id; // random UUID, kept when entries merge
    RecentFileAction action = RecentFileAction::download;
    RecentFileDirection direction = RecentFileDirection::outgoing;
    QDateTime timestamp; // of the latest activity merged into the entry
    qint64 count = 1; // activities merged into the entry
    QString peerAlias;
    DeviceType peerDeviceType = DeviceType::unknown;
    QString rootId;
    QString rootDisplayName;
    QString relativePath;
    QString fileName;
    bool isFolder = false;
    std::optional<QString> peerFingerprint; // none for local activity
    std::optional<QString> mimeType;
    std::optional<qint64> sizeBytes;
    std::optional<QString> localPath; // this device's copy (save)
    std::optional<QString> oldRelativePath; // the previous path (rename)

    static auto fields()
    {
        return std::tuple { field("id", &RecentFileEntry::id), field("action", &RecentFileEntry::action),
            field("direction", &RecentFileEntry::direction), field("timestamp", &RecentFileEntry::timestamp),
            field("count", &RecentFileEntry::count), field("peerAlias", &RecentFileEntry::peerAlias),
            field("peerDeviceType", &RecentFileEntry::peerDeviceType),
            field("rootId", &RecentFileEntry::rootId),
            field("rootDisplayName", &RecentFileEntry::rootDisplayName),
            field("relativePath", &RecentFileEntry::relativePath),
            field("fileName", &RecentFileEntry::fileName), field("isFolder", &RecentFileEntry::isFolder),
            optionalField("peerFingerprint", &RecentFileEntry::peerFingerprint),
            optionalField("mimeType", &RecentFileEntry::mimeType),
            optionalField("sizeBytes", &RecentFileEntry::sizeBytes),
            optionalField("localPath", &RecentFileEntry::localPath),
            optionalField("oldRelativePath", &RecentFileEntry::oldRelativePath) };
    }
};

} // namespace wendaro
