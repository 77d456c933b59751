#pragma once

#include "core/identity/device_info.h"
#include "screens/app/app_root_model.h"
#include "screens/app/home_shell_fixture.h"
#include "screens/welcome/welcome_page_state.h"

#include <memory>
#include <QTest>
#include <vector>

namespace wendaro::testing {

// The application's own view, its keys included, over a home shell whose start-up starts
// nothing and whose welcome flow was finished (or, when asked, is still to come).
struct ShownApplication {
    explicit ShownApplication(
        bool welcomeCompleted = true, const StoredSecurityContext& identity = hostSideIdentity())
        : welcomeCompleted(welcomeCompleted)
        , persistence(persistenceWithIdentity(identity))
        , container({ persistenceProvider.overrideWithValue(persistence),
              deviceRawInfoProvider.overrideWithValue(
                  std::make_shared<DeviceInfo>(DeviceInfo { DeviceType::linux, QStringLiteral("Box") })) })
        , harness(options(this))
    {
    }
    ~ShownApplication()
    {
        harness.navigator().dismissAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    static ViewHarness::Options options(ShownApplication* self)
    {
        if (self->welcomeCompleted)
            runVoidTask(self->persistence->setWelcomeCompleted());
        ViewHarness::Options options;
        options.size = QSize(800, 600);
        options.makeRoot = [self](AppNavigator& navigator, SnackBarService& snackBar, QObject* owner) {
            HomeShellState::Services services;
            services.container = &self->container;
            services.navigator = &navigator;
            services.snackBar = &snackBar;
            services.openAddDevice = [] {};
            auto* root = new AppRootModel(self->persistence, owner);
            self->root = root;
            self->shell = new HomeShellState(std::move(services), root);
            root->setShell(self->shell);
            if (root->showWelcome())
                root->setWelcome(
                    new WelcomePageState({ &self->container, &navigator, &snackBar, {}, {}, {}, {} }));
            return root;
        };
        return options;
    }

    void pressEscape() { QTest::keyClick(&harness.window(), Qt::Key_Escape); }

    bool welcomeCompleted;
    std::shared_ptr<PersistenceService> persistence;
    ProviderContainer container;
    QPointer<AppRootModel> root;
    // Owned by the root.
    QPointer<HomeShellState> shell;
    ViewHarness harness;
    // What the routes shown here need (a page's fixture): it goes once they are closed.
    std::vector<std::shared_ptr<void>> keptAlive;
};

} // namespace wendaro::testing
