/*
 * Holds the non-template half of record mapping: date-time text in both directions, number parsing
 * and printing, and the throwing of mapping errors. Both date writers build on the same year
 * helpers, and the reader reverses their year shift, so dates before year 1 survive a round trip.
 * Parsers report bad text as an empty optional, while the fail functions throw and never return.
 */
#include "core/records/record.h"

#include <cmath>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

namespace wendaro {

namespace {

// QDate counts years without a year 0 (1 BC is -1); ISO 8601 has one (1 BC is 0000).
int isoYear(const QDate& date)
{
    return date.year() < 0 ? date.year() + 1 : date.year();
}

QString yearText(int year)
{
    // Year 33 gives 0033, 12025 gives +012025 and -43 gives -000043, the two widths the pattern in
    // dateTimeFromJsonText accepts.
    if (year >= 0 && year <= 9999) {
        return QString::number(year).rightJustified(4, QLatin1Char('0'));
    }
    return (year < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        + QString::number(std::abs(year)).rightJustified(6, QLatin1Char('0'));
}

QString utcText(const QDateTime& time, QChar separator)
{
    const QDateTime utc = time.toUTC();
    return yearText(isoYear(utc.date())) + utc.toString(QStringLiteral("-MM-dd")) + separator
        + utc.toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1Char('Z');
}

} // namespace

QString dateTimeToJsonText(const QDateTime& time)
{
    return utcText(time, QLatin1Char('T'));
}

QString dateTimeToText(const QDateTime& time)
{
    if (time.timeSpec() == Qt::UTC) {
        return utcText(time, QLatin1Char(' '));
    }
    // The value's own clock is printed without conversion.
    return yearText(isoYear(time.date())) + time.toString(QStringLiteral("-MM-dd HH:mm:ss.zzz"));
}

std::optional<QDateTime> dateTimeFromJsonText(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([+-]\\d{6}|\\d{4})-?(\\d\\d)-?(\\d\\d)"
                       "(?:[T ](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
                       " ?(?:([Zz])|([+-])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // A group that took no part captures an empty string, which reads as 0, so a bare date means
    // midnight.
    auto number = [&](int group) { return match.captured(group).toInt(); };
    const int year = number(1);
    // Reverses isoYear: 0000 becomes -1, because QDate has no year 0.
    const QDate date(year <= 0 ? year - 1 : year, number(2), number(3));
    const QString fraction = match.captured(7);
    // Padding on the right keeps the place value: ".5" is 500 ms, and ".123456" is cut to 123.
    const int millis = fraction.isEmpty() ? 0 : fraction.left(3).leftJustified(3, QLatin1Char('0')).toInt();
    const QTime clock(number(4), number(5), number(6), millis);
    // The pattern checks only digits, so 2025-02-30 and hour 24 are refused here.
    if (!date.isValid() || !clock.isValid()) {
        return std::nullopt;
    }
    const bool utc = match.hasCaptured(8);
    const bool offset = match.hasCaptured(9);
    if (!utc && !offset) {
        return QDateTime(date, clock, Qt::LocalTime);
    }
    QDateTime time(date, clock, Qt::UTC);
    if (offset) {
        const int minutes = number(10) * 60 + number(11);
        if (number(10) > 23 || number(11) > 59) {
            return std::nullopt;
        }
        // UTC is the clock minus its offset: 09:30+02:00 moves back 7200 seconds to 07:30Z.
        time = time.addSecs((match.captured(9) == QLatin1String("-") ? 60 : -60) * qint64(minutes));
    }
    return time;
}

namespace detail {

QString enumMismatchCause(const QString& text)
{
    return QStringLiteral("No enum value matches '") + text
        + QStringLiteral(
            "', did you use the correct mode or case-style or forgot to specify a default value?");
}

QString doubleText(double value)
{
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    // Whole numbers keep a fraction, 5 as "5.0"; the bound keeps the cast well within qint64.
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        return QString::number(qint64(value)) + QStringLiteral(".0");
    }
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

void failDecode(const QString& path, const QString& cause)
{
    throw MappingError(QStringLiteral("decode"), path, cause);
}

void failKind(QString& path, const QString& typeName, const QString& expected, const JsonValue& found)
{
    // The path needs no restoring, since the next call throws.
    path += QLatin1Char('(') + typeName + QLatin1Char(')');
    failDecode(path,
        QStringLiteral("Expected ") + expected + QStringLiteral(", found ") + found.kindName()
            + QLatin1Char('.'));
}

void failEncode(const QString& path, const QString& cause)
{
    throw MappingError(QStringLiteral("encode"), path, cause);
}

std::optional<double> parseNumber(const QString& text)
{
    bool ok = false;
    const QString trimmed = text.trimmed();
    const qint64 integer = trimmed.toLongLong(&ok);
    if (ok) {
        return double(integer);
    }
    // Reached by text such as "2.5" or "1e3", which toLongLong rejects.
    const double number = trimmed.toDouble(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return number;
}

} // namespace detail
} // namespace wendaro
