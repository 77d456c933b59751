#pragma once

#include <QDateTime>
#include <QString>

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

struct LogRecord {
    LogLevel level = LogLevel::Info;
    QString message;
    QString loggerName;
    QDateTime time; // local time of creation
    QString error; // empty when the record carries none
    QString stackTrace; // empty when the record carries none
};

} // namespace wendaro
