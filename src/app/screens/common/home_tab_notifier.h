#pragma once

#include "core/enums/home_tab.h"
#include "core/providers/notifier.h"
#include "core/providers/provider_container.h"

namespace wendaro {

// Selects a tab of the home shell.
struct HomeTabAction {
    HomeTab tab = HomeTab::browse;
};

// The selected tab of the home shell; the Browse tab at start.
class HomeTabNotifier : public Notifier<HomeTab> {
public:
    HomeTabNotifier()
        : Notifier<HomeTab>(HomeTab::browse)
    {
    }

    void dispatch(HomeTabAction action) { setState(action.tab); }
};

inline const Provider<HomeTabNotifier> homeTabProvider { "homeTabProvider",
    [](ProviderContainer&) { return std::make_shared<HomeTabNotifier>(); } };

} // namespace wendaro
