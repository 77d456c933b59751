#include "screens/settings/server_settings_apply.h"

#include "core/settings/settings_notifier.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "discovery/scans/discovery_controller.h"
#include "hosting/server/server_notifier.h"
#include "screens/common/action_launcher.h"
#include "screens/common/text_prompt_dialog.h"
#include "translations/locale_settings.h"

namespace wendaro {

namespace {

const Logger kLog(QStringLiteral("Server"));

void showFailure(const ServerSettingsCaller& caller, const QString& action, const QString& otherText = {})
{
    const QPointer<SnackBarService> snackBar = caller.page ? caller.snackBar : nullptr;
    reportActionFailure({ kLog, action, snackBar, otherText }, std::current_exception());
}

} // namespace

QCoro::Task<void> applyServerSettings(
    ServerSettingsCaller caller, std::optional<QString> alias, std::optional<int> port)
{
    ProviderContainer& container = caller.container;
    SettingsNotifier& settings = container.read(settingsProvider);
    // What the person had set when the restart began.
    const QString storedName = settings.state().deviceName;
    const int storedPort = settings.state().port;
    const QString name = alias.value_or(storedName);
    const int serverPort = port.value_or(storedPort);
    try {
        // The sequence belongs to the page's state: once that is gone (the window closing),
        // the providers it reaches may be going too, so it stops at its next step.
        auto restarting = container.read(serverProvider).restartServerWith(name, serverPort);
        const OptionalServerState server = co_await restarting;
        if (!caller.page) {
            co_return;
        }
        if (server) {
            // Only where the person has not changed the setting during the restart: a name or
            // port set meanwhile is theirs, and its own restart follows it.
            auto storing
                = settings.changeSettings([storedName, storedPort, runningName = server->alias,
                                              runningPort = server->port](const SettingsState& latest) {
                      SettingsState next = latest;
                      if (latest.deviceName == storedName) {
                          next.deviceName = runningName;
                      }
                      if (latest.port == storedPort) {
                          next.port = runningPort;
                      }
                      return next == latest ? std::nullopt : std::optional(next);
                  });
            co_await storing;
            if (!caller.page) {
                co_return;
            }
        }
        NearbyDevicesNotifier& nearby = container.read(nearbyDevicesProvider);
        nearby.clearNearbyDevices();
        auto restartingMulticast = nearby.restartMulticastAfterNetworkChange();
        co_await restartingMulticast;
        if (!caller.page) {
            co_return;
        }
        // Others learn of the change from the scan's announcements; nobody waits for it.
        launchAction(nullptr, container.read(discoveryControllerProvider).smartScan(true),
            { kLog, QStringLiteral("Scanning"), nullptr });
    } catch (const std::exception&) {
        showFailure(caller, QStringLiteral("Applying the server settings"),
            currentTranslations()->server().failureTitle());
    }
}

QCoro::Task<void> editDeviceName(
    ServerSettingsCaller caller, AppNavigator& navigator, SameDeviceName sameName)
{
    ProviderContainer& container = caller.container;
    const QString current = container.read(settingsProvider).state().deviceName;
    TextPromptOptions options;
    options.title = currentTranslations()->settings().deviceName();
    options.initialText = current;
    auto asking = showTextPrompt(navigator, options);
    const std::optional<QString> answer = co_await asking;
    if (!caller.page || !answer || answer->isEmpty()) {
        co_return;
    }
    if (*answer == current
        && (sameName == SameDeviceName::ignored || container.read(serverProvider).state().has_value())) {
        co_return;
    }
    try {
        auto storing = container.read(settingsProvider).setDeviceName(*answer);
        co_await storing;
    } catch (const std::exception&) {
        showFailure(caller, QStringLiteral("Storing the device name"));
        co_return;
    }
    if (!caller.page) {
        co_return;
    }
    auto applying = applyServerSettings(caller, *answer, std::nullopt);
    co_await applying;
}

} // namespace wendaro
