#pragma once

#include "core/logging/log_entry.h"
#include "core/logging/repeated_lines.h"
#include "core/providers/notifier.h"
#include "core/providers/provider_container.h"

#include <chrono>
#include <functional>
#include <QList>
#include <QTimer>
#include <source_location>

namespace wendaro {

// What tests change of the network log: how its repeated lines are collapsed, and the
// monotonic clock that times them (the steady clock when none is given).
struct NetworkLogOptions {
    RepeatedLinesRule repeats;
    std::function<std::chrono::microseconds()> clock;
};

// The in-app network log: the first entries since start or since the last clear, oldest
// first. Later entries only reach the console, so the list shows how a session began.
// Lines that one statement writes too often are collapsed, on the console and here alike:
// the first few of a period, then one line with their count when the period ends
// (RepeatedLines); a peer that is refused again and again cannot fill either.
class NetworkLogNotifier : public Notifier<QList<LogEntry>> {
public:
    static constexpr qsizetype kMaxEntries = 300;

    explicit NetworkLogNotifier(NetworkLogOptions options = {});

    // Echoes the text to the console through the logger "Network", then appends it while
    // the log has room. Callers begin the text with a transport tag: "[TCP] ", "[UDP] ",
    // "[mDNS] " or "[Scan] ". Its control characters are escaped (logSafeText). A caller that
    // writes on behalf of others passes on their place in the code: it names the kind.
    void addLog(const QString& text, std::source_location where = std::source_location::current());
    void clearLog();
    // Writes the counts of the periods that have ended; the notifier's timer does it when one
    // ends.
    void writeEndedSummaries();

private:
    std::chrono::microseconds now() const;
    void write(const QString& text);
    void writeSummaries(std::chrono::microseconds now);
    void scheduleSummary(std::chrono::microseconds now);

    RepeatedLines m_repeats;
    std::function<std::chrono::microseconds()> m_clock;
    QTimer m_summaryTimer;
};

inline const Provider<NetworkLogNotifier> networkLogProvider { "networkLogProvider",
    [](ProviderContainer&) { return std::make_shared<NetworkLogNotifier>(); } };

} // namespace wendaro
