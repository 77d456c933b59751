#include "screens/app/home_tab_page_state.h"

#include "screens/app/home_tab_table.h"

namespace wendaro {

HomeTabPageState::HomeTabPageState(HomeTab tab, QObject* parent)
    : QObject(parent)
    , m_tab(tab)
    , m_viewUrl(homeTabViewUrl(homeTabEntry(tab).view))
{
}

} // namespace wendaro
