#pragma once

#include <functional>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace wendaro {

// Levels with the numeric values the application uses; a record passes the root
// logger when its value is at least the root level's.
enum class LogLevel : int {
    All = 0,
    Fine = 500,
    Info = 800,
    Warning = 900,
    Severe = 1000,
};

QString logLevelName(LogLevel level);

struct LogRecord {
    LogLevel level = LogLevel::Info;
    QString message;
    QString loggerName;
    QDateTime time; // local time of creation
    QString error; // empty when the record carries none
    QString stackTrace; // empty when the record carries none
};

// The root listener's line(s) for one record: time, right-aligned level tag, logger, message,
// then the error and the stack trace on lines of their own.
QString formatLogRecord(const LogRecord& record);

// The root level; set once at start-up before anything else is logged.
void setRootLevel(LogLevel level);
// ALL when one of the program's arguments is exactly "-v" or "--verbose", otherwise INFO.
LogLevel rootLevelForArguments(const QStringList& arguments);
LogLevel rootLevel();

// Where formatted lines go (standard error by default). Tests capture lines through this.
using LogSink = std::function<void(const QString& text)>;
void setLogSink(LogSink sink);

// A named logger. Loggers have no level of their own: every record goes to the root.
class Logger {
public:
    explicit Logger(QString name)
        : m_name(std::move(name))
    {
    }

    const QString& name() const { return m_name; }

    void log(LogLevel level, const QString& message, const QString& error = {},
        const QString& stackTrace = {}) const;
    void fine(const QString& message) const { log(LogLevel::Fine, message); }
    void info(const QString& message) const { log(LogLevel::Info, message); }
    void warning(const QString& message, const QString& error = {}, const QString& stackTrace = {}) const
    {
        log(LogLevel::Warning, message, error, stackTrace);
    }

private:
    QString m_name;
};

} // namespace wendaro
