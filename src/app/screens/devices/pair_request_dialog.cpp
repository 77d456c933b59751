#include "screens/devices/pair_request_dialog.h"

#include "core/logging/logger.h"
#include "core/paired/favorite_devices_notifier.h"
#include "hosting/routes/host_pairing_handlers.h"
#include "screens/common/action_launcher.h"
#include "screens/common/close_route.h"
#include "screens/devices/device_type_icon.h"
#include "screens/devices/paired_device_dialog.h"
#include "screens/devices/paired_devices_model.h"
#include "translations/locale_settings.h"

namespace wendaro {

namespace {

const Logger kLog(QStringLiteral("PairRequestDialog"));

} // namespace

QString shortFingerprint(const QString& fingerprint)
{
    const QString digits = fingerprint.left(16).toUpper();
    QStringList groups;
    for (qsizetype at = 0; at < digits.size(); at += 4)
        groups.append(digits.mid(at, 4));
    return groups.join(QLatin1Char(' '));
}

PairRequestDialogState::PairRequestDialogState(ProviderContainer& container, AppNavigator& navigator,
    SnackBarService& snackBar, FavoriteDevice candidate)
    : m_container(container)
    , m_navigator(&navigator)
    , m_snackBar(&snackBar)
    , m_device(std::move(candidate))
{
}

QString PairRequestDialogState::shownName() const
{
    return pairedDeviceShownName(m_device);
}

QString PairRequestDialogState::shortFingerprint() const
{
    return wendaro::shortFingerprint(m_device.fingerprint);
}

int PairRequestDialogState::icon() const
{
    return deviceTypeIcon(m_device.deviceType);
}

void PairRequestDialogState::decline()
{
    answerPairRequest(m_container, false);
    closeRoute(this, QVariant());
}

void PairRequestDialogState::advanced()
{
    launchAction(
        this, editPairRequestPermissions(), { kLog, QStringLiteral("Editing the pair request"), m_snackBar });
}

void PairRequestDialogState::approve()
{
    launchAction(
        this, approvePairRequest(), { kLog, QStringLiteral("Approving the pair request"), m_snackBar });
}

QCoro::Task<void> PairRequestDialogState::editPairRequestPermissions()
{
    if (!m_navigator)
        co_return;
    const QPointer<PairRequestDialogState> self(this);
    auto asked = showPairedDeviceDialog(*m_navigator, m_device);
    const std::optional<FavoriteDevice> edited = co_await asked;
    if (!self || !edited)
        co_return;
    m_device = *edited;
    Q_EMIT deviceChanged();
}

QCoro::Task<void> PairRequestDialogState::approvePairRequest()
{
    if (m_busy)
        co_return;
    const QPointer<PairRequestDialogState> self(this);
    ProviderContainer& container = m_container;
    const FavoriteDevice device = m_device;
    m_busy = true;
    Q_EMIT busyChanged();
    try {
        const FavoriteDeviceAction save = SaveFavoriteDeviceAction { device };
        auto stored = container.read(favoriteDevicesProvider).dispatch(save);
        co_await stored;
    } catch (const std::exception&) {
        // Without the stored device the request is not approved; leaving the page declines it.
        reportActionFailure(
            { kLog, QStringLiteral("Storing the paired device"), self ? m_snackBar : nullptr },
            std::current_exception());
        if (self) {
            self->m_busy = false;
            Q_EMIT self->busyChanged();
        }
        co_return;
    }
    answerPairRequest(container, true);
    if (!self || !isRouteShown(self))
        co_return;
    const QPointer<SnackBarService> snackBar = m_snackBar;
    closeRoute(self, QVariant());
    if (snackBar)
        snackBar->showSuccessSnackBar(
            currentTranslations()->devices().pairedWith(pairedDeviceShownName(device)));
}

NavigatorPairRequestPage::NavigatorPairRequestPage(
    ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar)
    : m_container(container)
    , m_navigator(&navigator)
    , m_snackBar(&snackBar)
{
}

bool NavigatorPairRequestPage::canShowPairRequestPage() const
{
    return m_navigator && m_navigator->isMounted();
}

QCoro::Task<void> NavigatorPairRequestPage::showPairRequestPage(
    FavoriteDevice candidate, CancelTokenPtr requesterGone)
{
    // The page may be detached while it is open; what follows needs only these.
    ProviderContainer& container = m_container;
    const QPointer<AppNavigator> shownBy = m_navigator;
    if (!shownBy || !m_snackBar || isCanceled(requesterGone))
        co_return;
    auto* state = new PairRequestDialogState(container, *shownBy, *m_snackBar, std::move(candidate));
    if (requesterGone) {
        // Nobody is left to answer; from the event loop, not from inside the request's socket.
        QObject::connect(
            requesterGone.get(), &CancelToken::canceled, state, [state] { closeRoute(state, QVariant()); },
            Qt::QueuedConnection);
    }
    auto opened = shownBy->open(AppRoute::Kind::page, QStringLiteral("PairRequestDialog"), state);
    co_await opened;
    // The back action or the window's close; after an approval the request ignores it.
    answerPairRequest(container, false);
}

void installPairRequestPage(ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar)
{
    container.read(hostPairRequestPageProvider)
        .attach(std::make_shared<NavigatorPairRequestPage>(container, navigator, snackBar));
}

} // namespace wendaro
