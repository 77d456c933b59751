#pragma once

#include "core/enums/device_type.h"

#include <chrono>
#include <optional>
#include <QList>
#include <QtGlobal>

namespace wendaro {

// Files from this size on are large: fewer of them run at once off a phone or to one.
inline constexpr qint64 kLargeDownloadBytes = 64LL * 1024 * 1024;

// How many downloads may run at once: 4 from a desktop to a host that is no phone,
// otherwise 3, or 2 while any running or queued file is large (an unknown size counts as 0).
int downloadLimit(bool thisIsDesktop, DeviceType hostType, const QList<std::optional<qint64>>& activeSizes);

// Lets progress through at most once per interval; the clock starts with the transfer.
class ProgressThrottle {
public:
    ProgressThrottle(std::chrono::milliseconds interval, qint64 startMs)
        : m_interval(interval.count())
        , m_lastMs(startMs)
    {
    }

    bool isDue(qint64 nowMs)
    {
        if (nowMs - m_lastMs < m_interval) {
            return false;
        }
        m_lastMs = nowMs;
        return true;
    }

private:
    qint64 m_interval;
    qint64 m_lastMs;
};

} // namespace wendaro
