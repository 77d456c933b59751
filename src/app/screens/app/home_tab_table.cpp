/*
 * Holds the fixed table of home tabs and answers lookups of a tab's entry, translated label and
 * view address from it. The lookups index the table by the tab's enum value, so the order of the
 * rows must match the order of HomeTab.
 */
#include "screens/app/home_tab_table.h"

#include "screens/app/home_shell_icons.h"
#include "translations/locale_settings.h"

#include <QFile>

namespace wendaro {

namespace {

const QString kModuleFolder = QStringLiteral(":/qt/qml/Wendaro/Screens/");

} // namespace

const QList<HomeTabEntry>& homeTabTable()
{
    static const QList<HomeTabEntry> table {
        { HomeTab::browse, icons::kFolderOpen, icons::kFolder, QStringLiteral("settings.browse"),
            QStringLiteral("BrowseTab") },
        { HomeTab::recent, icons::kSchedule, icons::kHistory, QStringLiteral("settings.history"),
            QStringLiteral("RecentTab") },
        { HomeTab::devices, icons::kDevicesOther, icons::kDevices, QStringLiteral("home.devices"),
            QStringLiteral("DevicesTab") },
        { HomeTab::settings, icons::kSettingsApplications, icons::kSettings, QStringLiteral("home.settings"),
            QStringLiteral("SettingsPage") },
        { HomeTab::about, icons::kInfoOutline, icons::kInfoFilled, QStringLiteral("about.title"),
            QStringLiteral("AboutPage") },
    };
    return table;
}

const HomeTabEntry& homeTabEntry(HomeTab tab)
{
    return homeTabTable().at(int(tab));
}

QString homeTabLabel(HomeTab tab)
{
    return currentTranslations()->textAt(homeTabEntry(tab).labelKey);
}

QString homeTabViewUrl(const QString& view)
{
    const QString file = kModuleFolder + view + QStringLiteral(".qml");
    // The file check needs the ":/" form while QML loads the "qrc:/" form: "AboutPage" is looked
    // for at ":/qt/qml/Wendaro/Screens/AboutPage.qml" and answered as
    // "qrc:/qt/qml/Wendaro/Screens/AboutPage.qml".
    return QFile::exists(file) ? QStringLiteral("qrc") + file : QString();
}

} // namespace wendaro
