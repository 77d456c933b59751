/*
 * Carries out a tap on a computer's card: an unpaired device gets a pair request, a paired one is
 * connected to and browsed. For a paired device the busy key is held from before the connection
 * until the browser has closed or an error was caught. Error texts are gathered in one place and
 * shown after the waits, provided the opener still exists.
 */
#include "screens/home/paired_device_opener.h"

#include "core/logging/failure_text.h"
#include "discovery/pairing/client_paired_connection.h"
#include "discovery/pairing/client_pairing_service.h"
#include "screens/common/action_launcher.h"
#include "translations/file_failure_text.h"

namespace wendaro {
namespace {

const Logger kLog(QStringLiteral("BrowseTab"));

} // namespace

PairedDeviceOpener::PairedDeviceOpener(
    ProviderContainer& container, SnackBarService& snackBar, PushFileBrowser pushFileBrowser, QObject* parent)
    : QObject(parent)
    , m_container(container)
    , m_snackBar(&snackBar)
    , m_pushFileBrowser(std::move(pushFileBrowser))
{
}

bool PairedDeviceOpener::isBusy(const QString& fingerprint) const
{
    // Keys are stored in lower case, so "AB12" and "ab12" name the same device.
    return m_busyKeys.contains(fingerprint.toLower());
}

QCoro::Task<void> PairedDeviceOpener::openPairedDevice(BrowseDeviceCard card)
{
    const QString key = card.device.fingerprint.toLower();
    if (m_busyKeys.contains(key))
        co_return;
    ProviderContainer& container = m_container;
    // Pairing returns before the key is inserted, so it does not mark the card busy.
    if (!card.paired) {
        auto paired = container.read(pairingServiceProvider).sendPairRequest(card.device, true);
        co_await paired;
        co_return;
    }
    // The tab may go while the device is reached or browsed: nothing is shown after that.
    const QPointer<PairedDeviceOpener> self(this);
    m_busyKeys.insert(key);
    Q_EMIT busyKeysChanged();
    QString failure;
    try {
        auto connecting = connectPairedDevice(container, card.device);
        const std::optional<BrowseSession> session = co_await connecting;
        // Without a session there is nothing to browse and no message is shown. The check on self
        // is needed because the push function is a member.
        if (session && self) {
            auto browsing = self->m_pushFileBrowser(*session);
            co_await browsing;
        }
    } catch (const FileSourceError& error) {
        failure = fileFailureText(error, FileFailureView::deviceOpening, shownName(card.favorite));
    } catch (const std::exception&) {
        const std::exception_ptr error = std::current_exception();
        kLog.warning(QStringLiteral("Opening a paired device failed"), failureText(error));
        failure = personFailureText(error);
    }
    // The busy set went with the opener, so there is no key left to release.
    if (!self)
        co_return;
    // The snack bar is checked by itself, as it can be gone while the opener lives.
    if (!failure.isEmpty() && self->m_snackBar)
        self->m_snackBar->showErrorSnackBar(failure);
    self->m_busyKeys.remove(key);
    Q_EMIT self->busyKeysChanged();
}

} // namespace wendaro
