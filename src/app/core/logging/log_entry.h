#pragma once

#include "core/records/record.h"

#include <QDateTime>
#include <QString>

namespace wendaro {

// One line of the in-app network log. Never stored; the mapping exists for the record
// conventions only.
struct LogEntry {
    WENDARO_RECORD(LogEntry)
    QDateTime timestamp; // local time of the entry
    QString log;

    static auto fields()
    {
        return std::tuple { field("timestamp", &LogEntry::timestamp), field("log", &LogEntry::log) };
    }
};

} // namespace wendaro
