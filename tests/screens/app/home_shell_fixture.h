#pragma once

#include "core/identity/device_info.h"
#include "hosting/server/server_notifier.h"
#include "screens/app/home_shell_state.h"
#include "screens/support/view_harness.h"
#include "transfers/api/client_test_fixture.h"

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
        services.navigator = &harness.navigator();
        services.snackBar = &harness.snackBar();
        services.openAddDevice = [] {};
        shell = new HomeShellState(std::move(services));
        harness.navigator().push(AppRoute::Kind::page, QStringLiteral("HomePage"), shell, false);
    }
    ~ShownHomeShell() { runVoidTask(container.read(serverProvider).stopServer()); }

    ProviderContainer container;
    // Owned by its route.
    QPointer<HomeShellState> shell;
};

} // namespace wendaro::testing
