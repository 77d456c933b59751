/*
 * A text is escaped, then either written at once or only counted, as the repeat bookkeeping
 * decides. Counted lines come out later as one summary, through the next addLog or the single-shot
 * timer, whichever is first. Both paths end in write, which feeds the console and the list.
 */
#include "core/logging/network_log_notifier.h"

#include "core/clock/steady_now.h"
#include "core/logging/log_safe_text.h"
#include "core/logging/logger.h"

namespace wendaro {

namespace {

LogRecord networkRecord(const QString& text)
{
    return { LogLevel::Info, text, QStringLiteral("Network"), QDateTime::currentDateTime(), {}, {} };
}

} // namespace

NetworkLogNotifier::NetworkLogNotifier(NetworkLogOptions options)
    : m_repeats(options.repeats)
    , m_clock(std::move(options.clock))
{
    m_summaryTimer.setSingleShot(true);
    QObject::connect(&m_summaryTimer, &QTimer::timeout, this, [this] { writeEndedSummaries(); });
}

std::chrono::microseconds NetworkLogNotifier::now() const
{
    return m_clock ? m_clock() : steadyNow();
}

void NetworkLogNotifier::addLog(const QString& text, std::source_location where)
{
    const QString safe = logSafeText(text);
    const std::chrono::microseconds current = now();
    // Has to come before admit: it drops the ended periods, so that this line opens a new one
    // instead of being counted in the old.
    writeSummaries(current);
    if (m_repeats.admit(logKindOf(where), networkRecord(safe), current)) {
        // A running timer is left as it is; when it fires, writeEndedSummaries arms it again for
        // what is still counted.
        write(safe);
    } else if (!m_summaryTimer.isActive()) {
        scheduleSummary(current);
    }
}

void NetworkLogNotifier::writeEndedSummaries()
{
    const std::chrono::microseconds current = now();
    writeSummaries(current);
    scheduleSummary(current);
}

void NetworkLogNotifier::writeSummaries(std::chrono::microseconds current)
{
    for (const RepeatedLines::Summary& summary : m_repeats.takeEnded(current)) {
        // The kept message was escaped in addLog, so it is not escaped a second time.
        write(summary.text(m_repeats.rule().period));
    }
}

void NetworkLogNotifier::scheduleSummary(std::chrono::microseconds current)
{
    const std::optional<std::chrono::microseconds> next = m_repeats.nextSummaryAt();
    if (!next) {
        m_summaryTimer.stop();
        return;
    }
    // Rounded up, as a timer firing early would find the period still open: 1500 µs become 2 ms.
    // An overdue summary gets 0.
    m_summaryTimer.start(std::max(
        std::chrono::ceil<std::chrono::milliseconds>(*next - current), std::chrono::milliseconds(0)));
}

void NetworkLogNotifier::write(const QString& text)
{
    writeLogRecord(networkRecord(text));
    // A full log does not change, so its watchers have nothing to be told.
    if (state().size() >= kMaxEntries) {
        return;
    }
    QList<LogEntry> entries = state();
    entries.append({ QDateTime::currentDateTime(), text });
    setState(std::move(entries));
}

void NetworkLogNotifier::clearLog()
{
    // The repeat counts and the timer stay, so a summary of earlier lines may still enter the
    // emptied list.
    setState({});
}

} // namespace wendaro
