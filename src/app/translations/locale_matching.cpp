/*
 * Maps language tags to interface languages by scoring. A stored tag is split by a pattern and its
 * parts go to matchLocale. A device preference is first rebuilt with a likely script, then takes
 * the same path, and the first usable preference decides. Nothing here keeps state or reports an
 * error: whatever does not fit becomes English.
 */
#include "translations/locale_matching.h"

#include <algorithm>
#include <QLocale>
#include <QRegularExpression>

namespace wendaro {

AppLocale matchLocale(
    const QString& language, const std::optional<QString>& script, const std::optional<QString>& country)
{
    AppLocale best = AppLocale::en;
    int bestScore = -1;
    for (AppLocale candidate : allAppLocales()) {
        const std::optional<QString> candidateScript = scriptCode(candidate);
        int score = 0;
        if (language == languageCode(candidate)) {
            score += 4;
            // Without the check for a given script, two absent scripts would compare equal and
            // earn these 3 points.
            if (script && script == candidateScript) {
                score += 3;
            }
        }
        // No interface language has a country, so a given country only withholds this point.
        if (candidateScript == script && !country) {
            score += 1;
        }
        if (score > bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    // A candidate of the wrong language can still earn 1 point for script and country, so a score
    // of 1 must not count as a match.
    return bestScore < 2 ? AppLocale::en : best;
}

AppLocale parseLocaleTag(const QString& tag)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(?:([a-z]{2,3})|\[([^\]]+)\])(?:[_-]([A-Za-z]{4}))?(?:[_-](?:([A-Z]{2}|[0-9]{3})|\[([^\]]+)\]))?$)"));
    const QRegularExpressionMatch match = pattern.match(tag);
    // The pattern also accepts bracketed parts. A bracketed language leaves group 1 empty and
    // gives English; a bracketed country lands in group 5 and counts as absent.
    if (!match.hasMatch() || !match.hasCaptured(1)) {
        return AppLocale::en;
    }
    const auto optionalGroup = [&match](int group) {
        return match.hasCaptured(group) ? std::optional<QString>(match.captured(group)) : std::nullopt;
    };
    return matchLocale(match.captured(1), optionalGroup(3), optionalGroup(4));
}

namespace {

// The device's tag rebuilt from its language, script and region subtags, with the script
// filled in from the language's likely script when the tag has none.
QString tagWithScript(const QString& deviceTag)
{
    static const QRegularExpression separator(QStringLiteral("[-_]"));
    const QStringList subtags = deviceTag.split(separator);
    const QString language = subtags.value(0);
    QString script;
    QString region;
    for (const QString& subtag : subtags.mid(1)) {
        const bool letters = std::all_of(subtag.begin(), subtag.end(), [](QChar c) { return c.isLetter(); });
        const bool digits = std::all_of(subtag.begin(), subtag.end(), [](QChar c) { return c.isDigit(); });
        // A script counts only before the region. In "zh-Hant-TW" the four letters become the
        // script and "TW" the region; in "es-419" the three digits are the region.
        if (script.isEmpty() && region.isEmpty() && subtag.size() == 4 && letters) {
            script = subtag;
        } else if (region.isEmpty() && ((subtag.size() == 2 && letters) || (subtag.size() == 3 && digits))) {
            region = subtag.toUpper();
        }
    }
    if (script.isEmpty()) {
        const QLocale likely(deviceTag);
        // QLocale may fall back to another locale for a tag it does not know; its script is taken
        // only when the language is still the one asked for.
        if (likely.language() != QLocale::C && QLocale::languageToCode(likely.language()) == language) {
            script = QLocale::scriptToCode(likely.script());
        }
    }
    QStringList parts { language };
    if (!script.isEmpty()) {
        parts.append(script);
    }
    if (!region.isEmpty()) {
        parts.append(region);
    }
    return parts.join(QLatin1Char('-'));
}

} // namespace

AppLocale deviceLocale(const QStringList& preferredLanguages)
{
    for (const QString& preferred : preferredLanguages) {
        const QString tag = tagWithScript(preferred);
        const AppLocale locale = parseLocaleTag(tag);
        if (locale != AppLocale::en) {
            return locale;
        }
        // English from parseLocaleTag can mean a match or no match, so the language subtag
        // decides: "en-US" before "de-DE" stops at English, while an unserved language before
        // "de-DE" goes on to German.
        if (tag.section(QLatin1Char('-'), 0, 0) == QLatin1String("en")) {
            return AppLocale::en;
        }
    }
    return AppLocale::en;
}

QStringList systemPreferredLanguages()
{
    return QLocale::system().uiLanguages();
}

} // namespace wendaro
