/*
 * Looks up a typed address and, when a device answers, closes the dialog and sends that device a
 * pair request. The probe is a wait during which the dialog can vanish, so the code after it
 * checks a QPointer before touching the state and uses a local container reference for the
 * pairing.
 */
#include "screens/home/address_probe_dialog_state.h"

#include "core/settings/settings_notifier.h"
#include "discovery/pairing/client_pairing_hooks.h"
#include "discovery/pairing/client_pairing_service.h"
#include "screens/common/action_launcher.h"
#include "screens/common/app_route.h"
#include "screens/common/close_route.h"
#include "translations/locale_settings.h"

#include <QPointer>

namespace wendaro {
namespace {

const Logger kLog(QStringLiteral("AddDeviceDialog"));

} // namespace

std::pair<QString, int> parseProbeAddress(const QString& text, int defaultPort)
{
    // With default port 5000, "host:8080" gives host and 8080, while "host" and "host:abc" both
    // give host and 5000. Splitting an empty text still yields one empty part, so first() has
    // something to return.
    const QStringList parts = text.split(QLatin1Char(':'));
    int port = defaultPort;
    if (parts.size() >= 2) {
        bool isNumber = false;
        const int given = parts.at(1).toInt(&isNumber);
        if (isNumber)
            port = given;
    }
    return { parts.first(), port };
}

AddressProbeDialogState::AddressProbeDialogState(ProviderContainer& container, QObject* parent)
    : QObject(parent)
    , m_container(container)
{
}

QString AddressProbeDialogState::portNote() const
{
    return currentTranslations()->devices().portOptional(m_container.read(settingsProvider).state().port);
}

void AddressProbeDialogState::submit(const QString& text)
{
    // The dialog closes once the device answers; the pair request reports its own failures.
    launchAction(
        nullptr, submitAddressProbe(text), { kLog, QStringLiteral("Looking up an address"), nullptr });
}

QCoro::Task<void> AddressProbeDialogState::submitAddressProbe(QString text)
{
    if (text.isEmpty())
        co_return;
    // The dialog may close while the address is asked; what follows needs only these.
    ProviderContainer& container = m_container;
    const QPointer<AddressProbeDialogState> self(this);
    const auto [ip, port] = parseProbeAddress(text, container.read(settingsProvider).state().port);
    // Announced before the probe starts, so the view can show the wait.
    m_busy = true;
    Q_EMIT changed();
    ClientPairingHooks& hooks = container.read(clientPairingHooksProvider);
    auto probe = hooks.probeInfo(ip, port);
    const std::optional<Device> device = co_await probe;
    if (device) {
        // The parent is the route that shows this dialog. Dismissing it comes before the pair
        // request, so that request does not wait behind an open dialog.
        if (self && isRouteShown(self))
            qobject_cast<AppRoute*>(self->parent())->dismiss(true);
        auto paired = container.read(pairingServiceProvider).sendPairRequest(*device, true);
        co_await paired;
        co_return;
    }
    // No device answered: a dialog still shown stops being busy and shows the failure, one already
    // closed is left alone.
    if (self && isRouteShown(self)) {
        self->m_busy = false;
        self->m_failed = true;
        Q_EMIT self->changed();
    }
}

} // namespace wendaro
