#include "core/records/record.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace wendaro {

namespace {

QString yearText(int year)
{
    if (year >= 0 && year <= 9999) {
        return QString::number(year).rightJustified(4, QLatin1Char('0'));
    }
    return (year < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        + QString::number(std::abs(year)).rightJustified(6, QLatin1Char('0'));
}

QString utcText(const QDateTime& time, QChar separator)
{
    const QDateTime utc = time.toUTC();
    return yearText(utc.date().year()) + utc.toString(QStringLiteral("-MM-dd")) + separator
        + utc.toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1Char('Z');
}

}  // namespace

QString dateTimeToJsonText(const QDateTime& time)
{
    return utcText(time, QLatin1Char('T'));
}

QString dateTimeToText(const QDateTime& time)
{
    if (time.timeSpec() == Qt::UTC) {
        return utcText(time, QLatin1Char(' '));
    }
    return yearText(time.date().year()) + time.toString(QStringLiteral("-MM-dd HH:mm:ss.zzz"));
}

std::optional<QDateTime> dateTimeFromJsonText(const QString& text)
{
    const QString trimmed = text.trimmed();
    QDateTime time = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!time.isValid()) {
        // Accept a blank instead of the letter T, and more than three fraction digits.
        QString normalised = trimmed;
        if (normalised.size() > 10 && normalised.at(10) == QLatin1Char(' ')) {
            normalised[10] = QLatin1Char('T');
        }
        static const QRegularExpression longFraction(QStringLiteral("(\\.\\d{3})\\d+"));
        normalised.replace(longFraction, QStringLiteral("\\1"));
        time = QDateTime::fromString(normalised, Qt::ISODateWithMs);
    }
    if (!time.isValid()) {
        return std::nullopt;
    }
    if (time.timeSpec() == Qt::OffsetFromUTC || time.timeSpec() == Qt::TimeZone) {
        time = time.toUTC();
    }
    return time;
}

namespace detail {

QString doubleText(double value)
{
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        return QString::number(qint64(value)) + QStringLiteral(".0");
    }
    return QString::number(value, 'g', std::numeric_limits<double>::max_digits10);
}

void failDecode(const QString& path, const QString& cause)
{
    throw MappingError(QStringLiteral("decode"), path, cause);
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
    const double number = trimmed.toDouble(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return number;
}

}  // namespace detail
}  // namespace wendaro
