/*
 * Formats sizes, times and device kinds as text for the screens. Sizes are computed here without
 * regard to language, while dates go through ICU formatters, cached by language tag, with Qt's own
 * formatting as the fallback when ICU can't build one. Device labels and the default language come
 * from the current translations at each call, so a language switch shows in the next text
 * formatted.
 */
#include "screens/common/screen_format.h"

#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

#include <array>
#include <map>
#include <memory>
#include <QTimeZone>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace wendaro {

QString formatBytes(std::optional<qint64> bytes)
{
    if (!bytes)
        return QStringLiteral("\u2014");
    const qint64 n = *bytes;
    if (n < 1024)
        return QString::number(n) + QStringLiteral(" B");
    static constexpr std::array<const char*, 4> kUnits { "KB", "MB", "GB", "TB" };
    // The loop stops at the last unit even if the value is still 1024 or more. For 1536 bytes the
    // value is 1.5, giving "1.50 KB"; 10485760 bytes divide twice to 10, giving "10.0 MB".
    double value = double(n) / 1024.0;
    std::size_t unit = 0;
    while (value >= 1024.0 && unit < kUnits.size() - 1) {
        value /= 1024.0;
        ++unit;
    }
    return QString::number(value, 'f', value >= 10.0 ? 1 : 2) + QLatin1Char(' ')
        + QLatin1String(kUnits[unit]);
}

namespace {

struct DateTimeFormatters {
    std::unique_ptr<icu::SimpleDateFormat> date;
    std::unique_ptr<icu::SimpleDateFormat> time;
};

// The skeleton names only the wanted fields; the generator picks their order and separators for
// the locale, and "j" stands for the locale's preferred hour cycle. Any ICU failure yields null,
// which format() accepts.
std::unique_ptr<icu::SimpleDateFormat> formatterFor(const icu::Locale& locale, const char* skeleton)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status))
        return nullptr;
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    if (U_FAILURE(status))
        return nullptr;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status))
        return nullptr;
    return format;
}

// Made once per language: every history row formats a date.
const DateTimeFormatters& formattersFor(const QString& tag)
{
    // Entries are never removed and std::map doesn't move its nodes, so a returned reference stays
    // valid while other languages are added. A null formatter is cached too and isn't tried again.
    static std::map<QString, DateTimeFormatters> cache;
    auto found = cache.find(tag);
    if (found == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale = icu::Locale::forLanguageTag(tag.toStdString(), status);
        found = cache
                    .emplace(
                        tag, DateTimeFormatters { formatterFor(locale, "yMd"), formatterFor(locale, "jm") })
                    .first;
    }
    return found->second;
}

QString format(icu::SimpleDateFormat* formatter, const QDateTime& local, const QString& fallback)
{
    if (!formatter)
        return fallback;
    const QByteArray zoneId = QTimeZone::systemTimeZoneId();
    // The formatter copies the zone, so this one may be freed on return.
    std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId.constData())));
    // The formatter is shared; the zone is the system's at each call, as Qt's local time is.
    formatter->setTimeZone(*zone);
    icu::UnicodeString text;
    formatter->format(UDate(local.toMSecsSinceEpoch()), text);
    // ICU and Qt both hold UTF-16, so the units are copied unchanged; the length is passed because
    // the buffer need not end in a null.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace

QString formatDateTime(const QDateTime& time, const QString& localeTag)
{
    // ICU works from the epoch milliseconds and its own zone, so this conversion matters for the
    // fallback texts, which read the date and time fields directly.
    const QDateTime local = time.timeSpec() == Qt::UTC ? time.toLocalTime() : time;
    const QString tag
        = localeTag.isEmpty() ? wendaro::localeTag(currentTranslations()->meta().locale) : localeTag;
    const DateTimeFormatters& formatters = formattersFor(tag);
    return format(formatters.date.get(), local, local.date().toString(Qt::ISODate)) + QLatin1Char(' ')
        + format(formatters.time.get(), local, local.time().toString(QStringLiteral("HH:mm")));
}

QString deviceTypeLabel(DeviceType type)
{
    const QStringList labels = currentTranslations()->deviceTypes();
    const int index = int(type);
    // Labels are looked up by the enum's numeric value, so their order must match DeviceType; a
    // value outside the list gives an empty string.
    return index >= 0 && index < labels.size() ? labels.at(index) : QString();
}

} // namespace wendaro
