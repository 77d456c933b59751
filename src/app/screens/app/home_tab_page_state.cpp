/*
 * Resolves a tab's view address once, at construction, from the shared tab table, and gives a
 * title key to Settings alone.
 */
#include "screens/app/home_tab_page_state.h"

#include "screens/app/home_tab_table.h"

namespace wendaro {

HomeTabPageState::HomeTabPageState(HomeTab tab, QObject* tabState, QObject* parent)
    : QObject(parent)
    , m_tab(tab)
    , m_viewUrl(homeTabViewUrl(homeTabEntry(tab).view))
    , m_tabState(tabState)
{
}

QString HomeTabPageState::titleKey() const
{
    return m_tab == HomeTab::settings ? homeTabEntry(m_tab).labelKey : QString();
}

} // namespace wendaro
