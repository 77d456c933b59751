#pragma once

#include "core/records/favorite_device.h"
#include "hosting/files/file_host_service.h"
#include "transfers/history/recent_activity.h"

#include <functional>
#include <optional>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

namespace wendaro {

// What the files API takes from the rest of the application: the shared roots as they are
// at each call, the history, and a clock. Every member is called anew for each step, so
// settings changed between two requests take effect at once.
struct FilesApiServices {
    std::function<FileHostService()> createSharedRootsAccess;
    // The root folder's modification time in ms, or nothing when the root is unavailable.
    std::function<QCoro::Task<std::optional<qint64>>(FileHostService, QString rootId)> rootModifiedMs;
    std::function<bool()> useTrashForDeletes;
    // Hands what a paired device did here to the history (direction incoming).
    std::function<QCoro::Task<void>(FavoriteDevice, IncomingActivity)> recordIncomingActivity;
    // Milliseconds since the epoch; tests move it to pass the 120 s expiries.
    std::function<qint64()> nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
};

// The activity on one entry; the optional details are set by the caller.
IncomingActivity incomingActivity(
    RecentFileAction action, QString relativePath, QString fileName, QString rootId);

// Starts the recording and returns at once; no failure of it, immediate or later, reaches
// the caller, so an answer never depends on the history.
void recordIncomingActivityQuietly(
    const FilesApiServices& services, FavoriteDevice device, IncomingActivity activity);

} // namespace wendaro
