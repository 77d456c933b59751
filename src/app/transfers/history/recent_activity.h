#pragma once

#include "core/enums/recent_file_action.h"
#include "core/providers/provider_container.h"
#include "core/records/favorite_device.h"
#include "core/records/files_api/file_entry_dto.h"
#include "core/records/files_api/file_root_dto.h"
#include "core/records/recent_file_entry.h"

#include <optional>
#include <QCoro/QCoroTask>

namespace wendaro {

// The history entries of the three kinds of activity. Each builds an entry with a new
// random id, count 1 and the current time, and hands it to the history of the container
// (recentFilesProvider); failures reach the caller. Use recordQuietly where a file
// operation must not depend on the history.

// What this device did on its own shared roots (the local file source): direction local,
// the peer being this device under its translated label, without fingerprint.
QCoro::Task<void> recordLocalActivity(ProviderContainer& container, FileRootDto root, FileEntryDto entry,
    RecentFileAction action, std::optional<QString> localPath = std::nullopt,
    std::optional<QString> oldRelativePath = std::nullopt);

// What this device did on a paired device's shared root (the remote file source).
QCoro::Task<void> recordOutgoingActivity(ProviderContainer& container, FavoriteDevice device,
    FileRootDto root, FileEntryDto entry, RecentFileAction action,
    std::optional<QString> localPath = std::nullopt, std::optional<QString> oldRelativePath = std::nullopt);

// What a paired device did on this computer (the files API): the root's display name is
// the current one of that id, "Shared folder" when it is no longer shared.
struct IncomingActivity {
    // Every member has an initializer, so designated initializers may leave any out.
    RecentFileAction action = RecentFileAction::download;
    QString fileName {};
    std::optional<QString> mimeType = std::nullopt;
    QString relativePath {};
    QString rootId {};
    std::optional<qint64> sizeBytes = std::nullopt;
    bool isFolder = false;
    std::optional<QString> oldRelativePath = std::nullopt;
};
QCoro::Task<void> recordIncomingActivity(
    ProviderContainer& container, FavoriteDevice device, IncomingActivity activity);

// A download, and a save with the local path of the saved copy.
QCoro::Task<void> recordLocalDownload(ProviderContainer& container, FileRootDto root, FileEntryDto entry);
QCoro::Task<void> recordLocalSave(
    ProviderContainer& container, FileRootDto root, FileEntryDto entry, QString localPath);
QCoro::Task<void> recordOutgoingDownload(
    ProviderContainer& container, FavoriteDevice device, FileRootDto root, FileEntryDto entry);
QCoro::Task<void> recordOutgoingSave(ProviderContainer& container, FavoriteDevice device, FileRootDto root,
    FileEntryDto entry, QString localPath);

// Waits for the recording and swallows any failure of it.
QCoro::Task<void> recordQuietly(QCoro::Task<void> recording);

// The label this device goes by in its own entries ("This Device" in English).
QString thisDeviceLabel();

} // namespace wendaro
