#pragma once

#include <QList>
#include <QString>

namespace wendaro::testing {

// One way the screenshot tests draw a page: a theme and an interface language.
struct Look {
    bool dark = false;
    QString localeTag;

    // "light_en", "dark_ar": how a picture's name ends.
    QString suffix() const
    {
        return QStringLiteral("%1_%2").arg(QLatin1String(dark ? "dark" : "light"), localeTag);
    }
    bool operator==(const Look&) const = default;
};

// English and Arabic (right to left) in both themes, then the languages whose texts run
// longest, where a text is the first to be cut, in the light theme: the theme moves no text.
inline const QList<Look>& screenshotLooks()
{
    static const QList<Look> looks { { false, QStringLiteral("en") }, { false, QStringLiteral("ar") },
        { true, QStringLiteral("en") }, { true, QStringLiteral("ar") }, { false, QStringLiteral("fi") },
        { false, QStringLiteral("de") }, { false, QStringLiteral("el") }, { false, QStringLiteral("ru") } };
    return looks;
}

// The longest languages only.
inline QList<Look> longLanguageLooks()
{
    return screenshotLooks().mid(4);
}

} // namespace wendaro::testing
