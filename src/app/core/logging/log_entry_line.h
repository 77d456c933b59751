#pragma once

#include "core/logging/log_entry.h"

#include <QList>
#include <QString>

namespace wendaro {

// The display line of one network log entry: the prefix is shown in bold with tabular
// digits, the text in normal weight.
struct LogLineText {
    QString prefix; // "[09:05:03] "
    QString text;
};

LogLineText logEntryLine(const LogEntry& entry);

// What the log page's copy action puts on the clipboard: each entry's prefix and text, one
// entry per line.
QString networkLogText(const QList<LogEntry>& entries);

} // namespace wendaro
