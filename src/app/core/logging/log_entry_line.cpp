/*
 * The copied text is built from the same prefix and text pairs as a displayed line, so both carry
 * the same time format.
 */
#include "core/logging/log_entry_line.h"

#include "core/logging/log_time_format.h"

#include <QStringList>

namespace wendaro {

LogLineText logEntryLine(const LogEntry& entry)
{
    return { QLatin1Char('[') + logTimeFormat().format(entry.timestamp) + QStringLiteral("] "), entry.log };
}

QString networkLogText(const QList<LogEntry>& entries)
{
    QStringList lines;
    lines.reserve(entries.size());
    for (const LogEntry& entry : entries) {
        const LogLineText line = logEntryLine(entry);
        lines.append(line.prefix + line.text);
    }
    // Breaks stand only between entries: no trailing one, and no entries give an empty text.
    return lines.join(QLatin1Char('\n'));
}

} // namespace wendaro
