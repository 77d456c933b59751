/*
 * The pattern is worked out once, at construction, from the locale's short time format, and then
 * serves each call to format.
 */
#include "core/logging/log_time_format.h"

namespace wendaro {

namespace {

QString hourMinuteSeparator(const QString& timePattern)
{
    // Looks for the first hour letter in either case, passes its run and takes the one character
    // behind it: "HH.mm" gives ".". A letter, a quote or the pattern's end there gives ":".
    qsizetype index = 0;
    while (index < timePattern.size() && timePattern[index].toLower() != QLatin1Char('h')) {
        ++index;
    }
    while (index < timePattern.size() && timePattern[index].toLower() == QLatin1Char('h')) {
        ++index;
    }
    if (index < timePattern.size() && !timePattern[index].isLetter()
        && timePattern[index] != QLatin1Char('\'')) {
        return QString(timePattern[index]);
    }
    return QStringLiteral(":");
}

} // namespace

LogTimeFormat::LogTimeFormat(const QLocale& locale)
    : m_locale(locale)
{
    const QString separator = hourMinuteSeparator(locale.timeFormat(QLocale::ShortFormat));
    m_pattern = QStringLiteral("HH") + separator + QStringLiteral("mm") + separator + QStringLiteral("ss");
}

QString LogTimeFormat::format(const QDateTime& time) const
{
    return m_locale.toString(time.toLocalTime().time(), m_pattern);
}

const LogTimeFormat& logTimeFormat()
{
    static const LogTimeFormat format;
    return format;
}

} // namespace wendaro
