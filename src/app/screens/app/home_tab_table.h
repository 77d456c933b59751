#pragma once

#include "core/enums/home_tab.h"

#include <QList>
#include <QString>

namespace wendaro {

// One tab of the home shell: its icons (not selected, selected), where its label lives in
// the translations and the view that lays its page out.
struct HomeTabEntry {
    HomeTab tab;
    int icon;
    int selectedIcon;
    QString labelKey;
    QString view;
};

// Every tab, in tab order.
const QList<HomeTabEntry>& homeTabTable();
const HomeTabEntry& homeTabEntry(HomeTab tab);
// The tab's label in the current language.
QString homeTabLabel(HomeTab tab);

// The view's file inside the screens' QML module, or an empty address while the module has
// no view of that name: the tab then shows an empty surface.
QString homeTabViewUrl(const QString& view);

} // namespace wendaro
