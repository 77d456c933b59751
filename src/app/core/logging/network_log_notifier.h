#pragma once

#include "core/logging/log_entry.h"
#include "core/providers/notifier.h"
#include "core/providers/provider_container.h"

#include <QList>

namespace wendaro {

// The in-app network log: the first entries since start or since the last clear, oldest
// first. Later entries only reach the console, so the list shows how a session began.
class NetworkLogNotifier : public Notifier<QList<LogEntry>> {
public:
    static constexpr qsizetype kMaxEntries = 300;

    // Echoes the text to the console through the logger "Network", then appends it while
    // the log has room. Callers begin the text with a transport tag: "[TCP] ", "[UDP] ",
    // "[mDNS] " or "[Scan] ".
    void addLog(const QString& text);
    void clearLog();
};

inline const Provider<NetworkLogNotifier> networkLogProvider { "networkLogProvider",
    [](ProviderContainer&) { return std::make_shared<NetworkLogNotifier>(); } };

} // namespace wendaro
