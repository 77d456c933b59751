#include "core/logging/network_log_notifier.h"

#include "core/logging/logger.h"

namespace wendaro {

void NetworkLogNotifier::addLog(const QString& text)
{
    Logger(QStringLiteral("Network")).info(text);
    QList<LogEntry> entries = state();
    if (entries.size() < kMaxEntries) {
        entries.append({ QDateTime::currentDateTime(), text });
    }
    // Replaced even when full: watchers see a new value for every call.
    setState(std::move(entries));
}

void NetworkLogNotifier::clearLog()
{
    setState({});
}

} // namespace wendaro
