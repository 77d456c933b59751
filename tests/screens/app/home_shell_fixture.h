#pragma once

#include "core/identity/device_info.h"
#include "hosting/server/server_notifier.h"
#include "screens/app/home_shell_state.h"
#include "screens/support/view_harness.h"
#include "transfers/api/client_test_fixture.h"
#include "translations/locale_settings.h"

#include <QPointer>

namespace wendaro::testing {

// The home shell shown in a view harness, over a container of its own whose start-up work
// starts nothing.
struct ShownHomeShell {
    explicit ShownHomeShell(ViewHarness& harness)
        : container({ persistenceProvider.overrideWithValue(persistenceWithIdentity(hostSideIdentity())),
            deviceRawInfoProvider.overrideWithValue(
                std::make_shared<DeviceInfo>(DeviceInfo { DeviceType::linux, QStringLiteral("Box") })) })
    {
        HomeShellState::Services services;
        services.container = &container;
        navigator = &harness.navigator();
        services.navigator = &harness.navigator();
        services.snackBar = &harness.snackBar();
        services.openAddDevice = [] {};
        shell = new HomeShellState(std::move(services));
        harness.navigator().push(AppRoute::Kind::page, QStringLiteral("HomePage"), shell, false);
    }
    // The shell, its tabs' states and their views go before the container they read.
    ~ShownHomeShell()
    {
        if (navigator)
            navigator->dismissAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        runVoidTask(container.read(serverProvider).stopServer());
    }

    ProviderContainer container;
    QPointer<AppNavigator> navigator;
    // Owned by its route.
    QPointer<HomeShellState> shell;
};

// Puts the interface back into English when it goes, so that a test in another language
// leaves none behind for the tests after it in the same process.
struct BackToEnglish {
    ~BackToEnglish() { runTask(localeSettings().setLocaleFromTag(QStringLiteral("en"))); }
};

} // namespace wendaro::testing
