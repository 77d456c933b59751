/*
 * Reads an address and port from typed text, probes them and acts on the answer.
 * submitAddressProbe() marks the dialog busy during the probe; a device that answers gets a pair
 * request, while no answer turns busy into failed. The dialog is asked again whether it is
 * mounted, since it may have gone meanwhile; the pair request does not depend on that.
 */
#include "discovery/pairing/client_address_probe.h"

#include "core/settings/settings_notifier.h"
#include "discovery/pairing/client_pairing_hooks.h"
#include "discovery/pairing/client_pairing_service.h"

namespace wendaro {

std::pair<QString, int> parseProbeAddress(const QString& text, int defaultPort)
{
    // With default port 5000, "host:8080" gives 8080, while "host" and "host:abc" give 5000; a
    // third part is ignored.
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

QCoro::Task<void> submitAddressProbe(
    ProviderContainer& container, std::shared_ptr<AddressProbeDialog> dialog, QString text)
{
    if (text.isEmpty())
        co_return;
    const auto [ip, port] = parseProbeAddress(text, container.read(settingsProvider).state().port);
    dialog->busy = true;
    dialog->changed();
    ClientPairingHooks& hooks = container.read(clientPairingHooksProvider);
    const std::optional<Device> device = co_await hooks.probeInfo(ip, port);
    if (device) {
        if (dialog->isMounted())
            dialog->close();
        co_await container.read(pairingServiceProvider).sendPairRequest(*device, true);
        co_return;
    }
    if (dialog->isMounted()) {
        dialog->busy = false;
        dialog->failed = true;
        dialog->changed();
    }
}

} // namespace wendaro
