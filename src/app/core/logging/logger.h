#pragma once

#include "core/logging/log_record.h"
#include "core/logging/repeated_lines.h"

#include <chrono>
#include <functional>
#include <QString>
#include <QStringList>
#include <source_location>

namespace wendaro {

QString logLevelName(LogLevel level);

// The root listener's line(s) for one record: time, right-aligned level tag, logger, message,
// then the error and the stack trace on lines of their own. The message and the error are
// written as logSafeText, so that neither can begin a line.
QString formatLogRecord(const LogRecord& record);

// The root level; set once at start-up before anything else is logged.
void setRootLevel(LogLevel level);
// ALL when one of the program's arguments is exactly "-v" or "--verbose", otherwise INFO.
LogLevel rootLevelForArguments(const QStringList& arguments);
LogLevel rootLevel();

// Where formatted lines go (standard error by default). Tests capture lines through this;
// setting it also forgets which lines were collapsed, so that each capture starts afresh.
using LogSink = std::function<void(const QString& text)>;
void setLogSink(LogSink sink);

// Writes a record that passes the root level as it is, without collapsing repeats: for the
// network log, which collapses its own lines.
void writeLogRecord(const LogRecord& record);

// The rule and the monotonic clock by which the loggers collapse repeated lines; tests give
// their own, and no clock means the steady clock.
void setRepeatedLinesRule(RepeatedLinesRule rule, std::function<std::chrono::microseconds()> clock = {});
// Writes the summaries of the periods that have ended; the loggers do it themselves when a
// period ends while the event loop runs.
void writeEndedLogSummaries();

// A named logger. Loggers have no level of their own: every record goes to the root. The
// lines one statement writes are collapsed when they come too often (RepeatedLines).
class Logger {
public:
    explicit Logger(QString name)
        : m_name(std::move(name))
    {
    }

    const QString& name() const { return m_name; }

    void log(LogLevel level, const QString& message, const QString& error = {},
        const QString& stackTrace = {}, std::source_location where = std::source_location::current()) const;
    void fine(const QString& message, std::source_location where = std::source_location::current()) const
    {
        log(LogLevel::Fine, message, {}, {}, where);
    }
    void info(const QString& message, std::source_location where = std::source_location::current()) const
    {
        log(LogLevel::Info, message, {}, {}, where);
    }
    void warning(const QString& message, const QString& error = {}, const QString& stackTrace = {},
        std::source_location where = std::source_location::current()) const
    {
        log(LogLevel::Warning, message, error, stackTrace, where);
    }

private:
    QString m_name;
};

} // namespace wendaro
