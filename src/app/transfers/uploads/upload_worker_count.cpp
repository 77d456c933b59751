/*
 * Picks how many uploads run in parallel from file sizes and platform, and throttles progress
 * updates.
 */
#include "transfers/uploads/upload_worker_count.h"

#include <algorithm>

namespace wendaro {
namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kPhoneParallelLimit = 512 * kMiB;
constexpr qint64 kDesktopSingleLimit = 2048 * kMiB;
constexpr qint64 kDesktopRunLimit = 4096 * kMiB;
constexpr qint64 kProgressIntervalUs = 250'000;

} // namespace

int uploadWorkerCount(const QList<qint64>& queuedSizes, qint64 runTotalBytes, bool desktop)
{
    const int count = int(queuedSizes.size());
    // Returning here for an empty list also keeps the dereference of max_element below valid.
    if (count <= 1)
        return 1;
    const qint64 largest = *std::max_element(queuedSizes.cbegin(), queuedSizes.cend());
    if (!desktop)
        return largest <= kPhoneParallelLimit ? 2 : 1;
    if (largest > kDesktopSingleLimit)
        return 1;
    // At least two items are queued here, so 2 never exceeds the count.
    if (runTotalBytes > kDesktopRunLimit)
        return 2;
    return std::min(count, 4);
}

bool progressUpdatePasses(std::optional<qint64> lastShownAtUs, qint64 nowUs, qint64 sent, qint64 size)
{
    // An empty file passes at once, since 0 >= 0.
    if (sent >= size || !lastShownAtUs)
        return true;
    return nowUs - *lastShownAtUs >= kProgressIntervalUs;
}

} // namespace wendaro
