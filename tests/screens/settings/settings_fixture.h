#pragma once

#include "core/identity/device_info.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "hosting/server/server_notifier.h"
#include "screens/common/text_prompt_dialog.h"
#include "screens/settings/settings_page_state.h"
#include "transfers/api/client_test_fixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <QCoro/QCoroTimer>
#include <QTcpServer>

namespace wendaro::testing {

// Answers each route the navigator opens with the next scripted step, later on the loop.
class ScriptedRoutes {
public:
    explicit ScriptedRoutes(AppNavigator& navigator)
    {
        QObject::connect(&navigator, &AppNavigator::routeOpened, &navigator, [this](AppRoute* route) {
            opened.append(route->view());
            if (m_steps.isEmpty())
                return;
            std::function<void(AppRoute*)> step = m_steps.takeFirst();
            QTimer::singleShot(0, route, [route, step] { step(route); });
        });
    }
    void then(std::function<void(AppRoute*)> step) { m_steps.append(std::move(step)); }
    // The text prompt answered with `text`; "<cancel>" cancels it.
    void thenPrompt(const QString& text, QString* seenTitle = nullptr, QString* seenText = nullptr)
    {
        then([text, seenTitle, seenText](AppRoute* route) {
            auto* prompt = qobject_cast<TextPromptDialogState*>(route->state());
            ASSERT_TRUE(prompt);
            if (seenTitle)
                *seenTitle = prompt->title();
            if (seenText)
                *seenText = prompt->text();
            if (text == QStringLiteral("<cancel>")) {
                prompt->cancel();
                return;
            }
            // Set as typed, past the numeric filter of the field.
            route->closeWith(text.trimmed());
        });
    }

    QStringList opened;

private:
    QList<std::function<void(AppRoute*)>> m_steps;
};

// A container with an identity, a navigator whose routes a script answers, a snack bar and
// the page's platform services replaced by recorders.
struct SettingsFixture {
    SettingsFixture()
        : container({ persistenceProvider.overrideWithValue(persistenceWithIdentity(hostSideIdentity())),
            deviceRawInfoProvider.overrideWithValue(
                std::make_shared<DeviceInfo>(DeviceInfo { DeviceType::linux, QStringLiteral("Box") })) })
    {
    }
    ~SettingsFixture()
    {
        // A restart leaves its light scan running; it must end before the container goes.
        if (container.exists(nearbyDevicesProvider))
            spinUntil([this] { return !container.read(nearbyDevicesProvider).state().scanningNow; },
                std::chrono::seconds(10));
        navigator.dismissAll();
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        runVoidTask(container.read(serverProvider).stopServer());
    }

    SettingsPageState::Services services()
    {
        SettingsPageState::Services services;
        services.container = &container;
        services.navigator = &navigator;
        services.snackBar = &snackBar;
        services.links = links;
        services.openUrl = [this](const QString& address) { openedLinks.append(address); };
        services.applyAutoStart = [this](bool enable) {
            autostartCalls.append(enable);
            return autostartWorks;
        };
        services.delay = [this](std::chrono::milliseconds) -> QCoro::Task<void> {
            delays.append(0);
            while (!delaysPass) {
                auto sleeping = QCoro::sleepFor(std::chrono::milliseconds(5));
                co_await sleeping;
            }
        };
        services.chooseSaveLocation
            = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        return services;
    }
    SettingsPageState& make()
    {
        page = std::make_unique<SettingsPageState>(services());
        return *page;
    }
    SettingsNotifier& settings() { return container.read(settingsProvider); }

    ProviderContainer container;
    AppNavigator navigator;
    SnackBarService snackBar;
    ScriptedRoutes routes { navigator };
    SettingsLinks links;
    QStringList openedLinks;
    QList<bool> autostartCalls;
    bool autostartWorks = true;
    QList<int> delays;
    bool delaysPass = false;
    std::unique_ptr<SettingsPageState> page;
};

// A port nobody listens on at this moment.
inline int unusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace wendaro::testing
