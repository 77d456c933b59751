#include "core/logging/logger.h"

#include "core/clock/steady_now.h"
#include "core/logging/log_safe_text.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <QCoreApplication>
#include <QMutex>
#include <QTimer>

namespace wendaro {

namespace {

LogLevel g_rootLevel = LogLevel::Info;

void writeToStandardError(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

LogSink& sink()
{
    static LogSink s = writeToStandardError;
    return s;
}

QString localTimeText(const QDateTime& time)
{
    // QDateTime keeps milliseconds only, so the microseconds digits never show.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// The loggers' collapsed lines, shared by every logger of the process. Records may come
// from any thread; the summaries are written from the application's event loop.
struct RepeatGate {
    QMutex mutex;
    RepeatedLines lines;
    std::function<std::chrono::microseconds()> clock;
    bool summaryScheduled = false;

    std::chrono::microseconds now() const { return clock ? clock() : steadyNow(); }
};

// Never destroyed: a worker may still log while the process's statics go.
RepeatGate& gate()
{
    static RepeatGate* const g = new RepeatGate;
    return *g;
}

QStringList endedSummaryLines(RepeatGate& g, std::chrono::microseconds now)
{
    QStringList lines;
    for (const RepeatedLines::Summary& summary : g.lines.takeEnded(now)) {
        LogRecord record = summary.last;
        record.message = summary.text(g.lines.rule().period);
        record.time = QDateTime::currentDateTime();
        lines.append(formatLogRecord(record));
    }
    return lines;
}

void writeLines(const QStringList& lines)
{
    for (const QString& line : lines) {
        sink()(line);
    }
}

// Without an event loop the summaries wait for the next line; so they do once the application
// is being destroyed (a server stopping as it goes still logs), when it takes no timer.
void scheduleSummary(std::chrono::microseconds delay)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QCoreApplication::closingDown()) {
        QMutexLocker lock(&gate().mutex);
        gate().summaryScheduled = false;
        return;
    }
    // Run at once on the application's thread, queued to it from any other. Neither call
    // touches the application object itself: a summary can come due while it is being torn
    // down, or while no descriptor is left to check it with.
    QMetaObject::invokeMethod(
        application,
        [delay] {
            const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay);
            QTimer::singleShot(
                std::max(milliseconds, std::chrono::milliseconds(0)), [] { writeEndedLogSummaries(); });
        },
        Qt::AutoConnection);
}

// A step taken under the gate's lock, after the summaries of the ended periods: it may add
// lines, and answers how long until the next summary is due when one is to be scheduled.
using GateStep = std::function<std::optional<std::chrono::microseconds>(
    RepeatGate& g, std::chrono::microseconds now, QStringList& lines)>;

// The lines are written and the summary scheduled once the lock is let go, as the sink may
// log in turn.
void passGate(const GateStep& step)
{
    RepeatGate& g = gate();
    QStringList lines;
    std::optional<std::chrono::microseconds> delay;
    {
        QMutexLocker lock(&g.mutex);
        const std::chrono::microseconds now = g.now();
        lines = endedSummaryLines(g, now);
        delay = step(g, now, lines);
    }
    writeLines(lines);
    if (delay) {
        scheduleSummary(*delay);
    }
}

} // namespace

QString logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::All:
        return QStringLiteral("ALL");
    case LogLevel::Fine:
        return QStringLiteral("FINE");
    case LogLevel::Info:
        return QStringLiteral("INFO");
    case LogLevel::Warning:
        return QStringLiteral("WARNING");
    case LogLevel::Severe:
        return QStringLiteral("SEVERE");
    }
    return QString::number(int(level));
}

QString formatLogRecord(const LogRecord& record)
{
    const QString tag = QLatin1Char('[') + logLevelName(record.level) + QLatin1Char(']');
    QString line = localTimeText(record.time) + QLatin1Char(' ') + tag.rightJustified(9, QLatin1Char(' '))
        + QStringLiteral(" [") + record.loggerName + QStringLiteral("] ") + logSafeText(record.message);
    if (!record.error.isEmpty()) {
        line += QLatin1Char('\n') + logSafeText(record.error);
    }
    if (!record.stackTrace.isEmpty()) {
        line += QLatin1Char('\n') + record.stackTrace;
    }
    return line;
}

void setRootLevel(LogLevel level)
{
    g_rootLevel = level;
}

LogLevel rootLevelForArguments(const QStringList& arguments)
{
    const bool verbose
        = arguments.contains(QStringLiteral("-v")) || arguments.contains(QStringLiteral("--verbose"));
    return verbose ? LogLevel::All : LogLevel::Info;
}

LogLevel rootLevel()
{
    return g_rootLevel;
}

void setLogSink(LogSink newSink)
{
    sink() = newSink ? std::move(newSink) : LogSink(writeToStandardError);
    QMutexLocker lock(&gate().mutex);
    gate().lines.reset(gate().lines.rule());
}

void setRepeatedLinesRule(RepeatedLinesRule rule, std::function<std::chrono::microseconds()> clock)
{
    QMutexLocker lock(&gate().mutex);
    gate().lines.reset(rule);
    gate().clock = std::move(clock);
}

void writeLogRecord(const LogRecord& record)
{
    if (int(record.level) >= int(g_rootLevel)) {
        sink()(formatLogRecord(record));
    }
}

void writeEndedLogSummaries()
{
    passGate([](RepeatGate& g, std::chrono::microseconds now, QStringList&) {
        const std::optional<std::chrono::microseconds> next = g.lines.nextSummaryAt();
        g.summaryScheduled = next.has_value();
        return next ? std::optional(*next - now) : std::nullopt;
    });
}

void Logger::log(LogLevel level, const QString& message, const QString& error, const QString& stackTrace,
    std::source_location where) const
{
    if (int(level) < int(g_rootLevel)) {
        return;
    }
    const LogRecord record { level, message, m_name, QDateTime::currentDateTime(), error, stackTrace };
    const QString kind = logKindOf(where);
    passGate([&](RepeatGate& g, std::chrono::microseconds now, QStringList& lines) {
        if (g.lines.admit(kind, record, now)) {
            lines.append(formatLogRecord(record));
            return std::optional<std::chrono::microseconds>();
        }
        if (g.summaryScheduled) {
            return std::optional<std::chrono::microseconds>();
        }
        g.summaryScheduled = true;
        return std::optional(g.lines.nextSummaryAt().value_or(now) - now);
    });
}

} // namespace wendaro
