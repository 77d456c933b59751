#pragma once

#include "core/providers/provider_container.h"
#include "hosting/uploads/active_uploads_notifier.h"
#include "support/await_task.h"
#include "transfers/history/recent_files_notifier.h"

namespace wendaro::testing {

// One recorded activity of the peer of that alias (this computer's without a fingerprint), on
// 4 March 2026 at 10:30 UTC.
inline RecentFileEntry recorded(const QString& id, RecentFileDirection direction,
    std::optional<QString> fingerprint, const QString& alias,
    RecentFileAction action = RecentFileAction::download)
{
    RecentFileEntry entry;
    entry.id = id;
    entry.action = action;
    entry.direction = direction;
    entry.timestamp = QDateTime(QDate(2026, 3, 4), QTime(10, 30), Qt::UTC);
    entry.peerAlias = alias;
    entry.peerDeviceType = fingerprint ? DeviceType::windows : DeviceType::thisDevice;
    entry.peerFingerprint = std::move(fingerprint);
    entry.rootId = QStringLiteral("root-1");
    entry.rootDisplayName = QStringLiteral("Shared");
    entry.relativePath = QStringLiteral("docs/") + id;
    entry.fileName = id;
    return entry;
}

// Three devices' history: a folder uploaded here three times, a file sent away, one opened
// here and a rename on the other computer.
inline void recordThreeDevicesHistory(ProviderContainer& container)
{
    RecentFileEntry twice = recorded(
        QStringLiteral("holiday-photos"), RecentFileDirection::incoming, QStringLiteral("aa"), "Phone");
    twice.isFolder = true;
    twice.action = RecentFileAction::upload;
    twice.count = 3;
    const RecentFileEntry entries[] = {
        twice,
        recorded("report.pdf", RecentFileDirection::outgoing, QStringLiteral("bb"), "Studio-PC"),
        recorded("notes.txt", RecentFileDirection::local, std::nullopt, "This Device",
            RecentFileAction::openLocal),
        recorded("budget-2026-final-version.xlsx", RecentFileDirection::outgoing, QStringLiteral("bb"),
            "Studio-PC", RecentFileAction::rename),
    };
    for (const RecentFileEntry& entry : entries)
        runVoidTask(container.read(recentFilesProvider).addRecentEntry(entry));
}

// A laptop's upload of one 300 MiB file (backup.tar, file "f1" of session "s1") to this
// computer, receiving since `startedAtMs`; answers the laptop.
inline Device receiveLaptopUpload(ProviderContainer& container, qint64 startedAtMs)
{
    ActiveUploadsNotifier& uploads = container.read(activeUploadsProvider);
    ActiveUploadFile file;
    file.fileId = QStringLiteral("f1");
    file.name = QStringLiteral("backup.tar");
    file.size = 300 * 1024 * 1024;
    Device laptop;
    laptop.ip = QStringLiteral("10.1.1.9");
    laptop.port = 41288;
    laptop.fingerprint = QStringLiteral("cc");
    laptop.alias = QStringLiteral("Laptop");
    laptop.deviceType = DeviceType::windows;
    uploads.addActiveUpload({ file }, laptop, QStringLiteral("s1"));
    uploads.markUploadReceiving(QStringLiteral("f1"), QStringLiteral("s1"), startedAtMs);
    return laptop;
}

} // namespace wendaro::testing
