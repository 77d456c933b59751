#pragma once

#include "core/settings/settings_state.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace wendaro {

// Every setting in declaration order between braces, the shared folders each in their own
// text form: "{deviceName: Box, port: 41288, ..., sharedRoots: [], gridView: false, ...}".
QString settingsSummaryText(const SettingsState& settings);

// One display as the screen list reports it.
struct DisplayInfo {
    int id = 0;
    QString name;
    QSize size;
    QRect visibleArea;
    double scaleFactor = 1.0;
};
QString displayText(const DisplayInfo& display);

// The window as the page sees it: its size, pixel ratio and insets.
struct MediaInfo {
    QSize size;
    double devicePixelRatio = 1.0;
    QString brightness;
};
QString mediaInfoText(const MediaInfo& media);

// The operating system's name, its version and the platform's locale, one per line.
QString operatingSystemText(const QString& name, const QString& version, const QString& localeName);
// The program's path, then its arguments joined by single spaces when there are any.
QString commandLineText(const QString& programPath, const QStringList& arguments);
// The addresses one per line, "-" when there are none.
QString addressesText(const QStringList& addresses);

// This computer as QSysInfo describes it, in the text form of a map.
QString systemInfoText();
// This computer's system name and version, and the platform's locale, as operatingSystemText.
QString thisOperatingSystemText();

} // namespace wendaro
