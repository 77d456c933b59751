/*
 * Fills in activity records and starts their recording without awaiting it, keeping failures of
 * the history away from the request.
 */
#include "hosting/routes/files_api_services.h"

namespace wendaro {

namespace {

// Takes its arguments by value: the caller does not await it, so the coroutine's frame must own
// them past a suspension.
QCoro::Task<void> recordIgnoringFailures(
    std::function<QCoro::Task<void>(FavoriteDevice, IncomingActivity)> record, FavoriteDevice device,
    IncomingActivity activity)
{
    try {
        co_await record(std::move(device), std::move(activity));
    } catch (...) {
        // The history never decides the answer of the request it records.
    }
}

} // namespace

IncomingActivity incomingActivity(
    RecentFileAction action, QString relativePath, QString fileName, QString rootId)
{
    IncomingActivity activity;
    activity.action = action;
    activity.relativePath = std::move(relativePath);
    activity.fileName = std::move(fileName);
    activity.rootId = std::move(rootId);
    return activity;
}

void recordIncomingActivityQuietly(
    const FilesApiServices& services, FavoriteDevice device, IncomingActivity activity)
{
    // The returned task is dropped: a QCoro coroutine starts at the call and runs on without its
    // Task object.
    recordIgnoringFailures(services.recordIncomingActivity, std::move(device), std::move(activity));
}

} // namespace wendaro
