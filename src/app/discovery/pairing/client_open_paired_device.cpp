/*
 * Handles a tap on a computer's card, either by a pair request or by connecting and showing the
 * file browser. For a paired card the key stays in busyKeys from before the connection until the
 * browser has closed, so further taps return at once. Failures are collected as text and shown
 * after the try block, if the tab is still mounted.
 */
#include "discovery/pairing/client_open_paired_device.h"

#include "discovery/pairing/client_paired_connection.h"
#include "discovery/pairing/client_pairing_service.h"
#include "transfers/api/remote_api_exception.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

namespace wendaro {

QCoro::Task<void> openPairedDevice(
    ProviderContainer& container, std::shared_ptr<BrowseTabContext> tab, BrowseDeviceCard card)
{
    // Lower case, so that one fingerprint written in two ways gives the same busy key.
    const QString key = card.device.fingerprint.toLower();
    if (tab->busyKeys.contains(key))
        co_return;
    if (!card.paired) {
        co_await container.read(pairingServiceProvider).sendPairRequest(card.device, true);
        co_return;
    }
    tab->busyKeys.insert(key);
    tab->changed();
    QString failure;
    try {
        const std::optional<BrowseSession> session = co_await connectPairedDevice(container, card.device);
        if (session && tab->isMounted())
            co_await tab->pushFileBrowser(*session);
    } catch (const RemoteApiException& error) {
        failure = error.code() == QLatin1String("read-not-allowed")
            ? currentTranslations()->devices().browsingDisabledOn(shownName(card.favorite))
            : error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!failure.isEmpty() && tab->isMounted())
        tab->showError(failure);
    // Reached after success, after a missing session and after a caught failure alike, so the card
    // becomes usable again.
    if (tab->isMounted()) {
        tab->busyKeys.remove(key);
        tab->changed();
    }
}

} // namespace wendaro
