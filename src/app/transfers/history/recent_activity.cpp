/*
 * Turns a finished file operation into one history entry and hands it to the notifier behind
 * recentFilesProvider. The local, outgoing and incoming recorders take the same path: newEntry
 * makes the common fields, the peer and the item are filled in, and add awaits the notifier. The
 * download and save functions only fix the action and forward to the local or outgoing recorder.
 * Nothing is kept here between calls; whether an entry is stored, merged or ignored is decided by
 * the notifier.
 */
#include "transfers/history/recent_activity.h"

#include "core/settings/settings_notifier.h"
#include "transfers/history/recent_files_notifier.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

#include <QUuid>

namespace wendaro {
namespace {

// The common fields; the peer and the direction are the caller's.
RecentFileEntry newEntry(RecentFileAction action, RecentFileDirection direction)
{
    RecentFileEntry entry;
    // Each record gets its own id, even when it repeats the newest entry; on a merge the notifier
    // keeps the older entry's id and this one is discarded.
    entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    entry.action = action;
    entry.direction = direction;
    entry.timestamp = QDateTime::currentDateTimeUtc();
    // Counts are added on a merge, so an entry standing for 3 repeats becomes 4 when this one
    // joins it.
    entry.count = 1;
    return entry;
}

// Root id, relative path and folder flag are part of the test for a repeated entry, so they must
// come from the item unchanged. The root's name is stored as it reads now and does not follow a
// later renaming.
void describeItem(RecentFileEntry& entry, const FileRootDto& root, const FileEntryDto& item)
{
    entry.rootId = root.id;
    entry.rootDisplayName = root.name;
    entry.relativePath = item.relativePath;
    entry.fileName = item.name;
    entry.isFolder = item.kind == FileEntryKind::directory;
    entry.mimeType = item.mimeType;
    entry.sizeBytes = item.sizeBytes;
}

// The fingerprint is what ties the entry to a device when one device's history is cleared; the
// alias and type are copies taken at this moment.
void describePeer(RecentFileEntry& entry, const FavoriteDevice& device)
{
    entry.peerAlias = shownName(device);
    entry.peerDeviceType = device.deviceType;
    entry.peerFingerprint = device.fingerprint;
}

QCoro::Task<void> add(ProviderContainer& container, RecentFileEntry entry)
{
    co_await container.read(recentFilesProvider).addRecentEntry(std::move(entry));
}

} // namespace

QString thisDeviceLabel()
{
    const QStringList labels = currentTranslations()->deviceTypes();
    const qsizetype index = qsizetype(DeviceType::thisDevice);
    // The enum value serves as the index into the translated list, so that list must keep the
    // order of DeviceType. A list that ends before this index gives the English text instead of
    // reading past its end.
    return index < labels.size() ? labels[index] : QStringLiteral("This Device");
}

QCoro::Task<void> recordLocalActivity(ProviderContainer& container, FileRootDto root, FileEntryDto entry,
    RecentFileAction action, std::optional<QString> localPath, std::optional<QString> oldRelativePath)
{
    // The peer fingerprint is left unset, so these entries are told apart by their direction
    // (historyEntryMatchesDevice).
    RecentFileEntry recorded = newEntry(action, RecentFileDirection::local);
    recorded.peerAlias = thisDeviceLabel();
    recorded.peerDeviceType = DeviceType::thisDevice;
    describeItem(recorded, root, entry);
    recorded.localPath = std::move(localPath);
    recorded.oldRelativePath = std::move(oldRelativePath);
    co_await add(container, std::move(recorded));
}

QCoro::Task<void> recordOutgoingActivity(ProviderContainer& container, FavoriteDevice device,
    FileRootDto root, FileEntryDto entry, RecentFileAction action, std::optional<QString> localPath,
    std::optional<QString> oldRelativePath)
{
    RecentFileEntry recorded = newEntry(action, RecentFileDirection::outgoing);
    describePeer(recorded, device);
    describeItem(recorded, root, entry);
    recorded.localPath = std::move(localPath);
    recorded.oldRelativePath = std::move(oldRelativePath);
    co_await add(container, std::move(recorded));
}

QCoro::Task<void> recordIncomingActivity(
    ProviderContainer& container, FavoriteDevice device, IncomingActivity activity)
{
    RecentFileEntry recorded = newEntry(activity.action, RecentFileDirection::incoming);
    describePeer(recorded, device);
    recorded.rootId = activity.rootId;
    // Only the root's id comes with the activity, so its name is looked up in the settings as they
    // are at this moment.
    recorded.rootDisplayName
        = rootDisplayName(container.read(settingsProvider).state().sharedRoots, activity.rootId);
    recorded.relativePath = activity.relativePath;
    recorded.fileName = activity.fileName;
    recorded.isFolder = activity.isFolder;
    recorded.mimeType = activity.mimeType;
    recorded.sizeBytes = activity.sizeBytes;
    recorded.oldRelativePath = activity.oldRelativePath;
    co_await add(container, std::move(recorded));
}

QCoro::Task<void> recordLocalDownload(ProviderContainer& container, FileRootDto root, FileEntryDto entry)
{
    co_await recordLocalActivity(container, std::move(root), std::move(entry), RecentFileAction::download);
}

QCoro::Task<void> recordLocalSave(
    ProviderContainer& container, FileRootDto root, FileEntryDto entry, QString localPath)
{
    co_await recordLocalActivity(
        container, std::move(root), std::move(entry), RecentFileAction::save, std::move(localPath));
}

QCoro::Task<void> recordOutgoingDownload(
    ProviderContainer& container, FavoriteDevice device, FileRootDto root, FileEntryDto entry)
{
    co_await recordOutgoingActivity(
        container, std::move(device), std::move(root), std::move(entry), RecentFileAction::download);
}

QCoro::Task<void> recordOutgoingSave(ProviderContainer& container, FavoriteDevice device, FileRootDto root,
    FileEntryDto entry, QString localPath)
{
    co_await recordOutgoingActivity(container, std::move(device), std::move(root), std::move(entry),
        RecentFileAction::save, std::move(localPath));
}

// A coroutine's exception is held in its task and thrown again where the task is awaited, so the
// co_await has to stand inside the try. The catch takes exceptions of every type, not only those
// derived from std::exception.
QCoro::Task<void> recordQuietly(QCoro::Task<void> recording)
{
    try {
        co_await std::move(recording);
    } catch (...) {
        // The history never decides the outcome of the operation it records.
    }
}

} // namespace wendaro
