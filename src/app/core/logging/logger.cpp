#include "core/logging/logger.h"

#include <cstdio>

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
        + QStringLiteral(" [") + record.loggerName + QStringLiteral("] ") + record.message;
    if (!record.error.isEmpty()) {
        line += QLatin1Char('\n') + record.error;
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
}

void Logger::log(
    LogLevel level, const QString& message, const QString& error, const QString& stackTrace) const
{
    if (int(level) < int(g_rootLevel)) {
        return;
    }
    sink()(formatLogRecord({ level, message, m_name, QDateTime::currentDateTime(), error, stackTrace }));
}

} // namespace wendaro
