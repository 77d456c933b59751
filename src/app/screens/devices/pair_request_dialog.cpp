/*
 * Shows an incoming pair request to the user of this host and passes the answer to the
 * PendingPairRequest. showPairRequestPage opens the page with a PairRequestDialogState and waits
 * until it closes. The state shares ownership of the request, lays the user's choices over its
 * candidate for display, and hands those choices over on approval. An approval is stored first,
 * and the page closes with a message only after that.
 */
#include "screens/devices/pair_request_dialog.h"

#include "core/logging/logger.h"
#include "core/paired/favorite_devices_notifier.h"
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
    // "0123456789abcdef01" becomes "0123 4567 89AB CDEF". A shorter fingerprint ends in a shorter
    // group, and an empty one gives an empty string.
    const QString digits = fingerprint.left(16).toUpper();
    QStringList groups;
    for (qsizetype at = 0; at < digits.size(); at += 4)
        groups.append(digits.mid(at, 4));
    return groups.join(QLatin1Char(' '));
}

PairRequestDialogState::PairRequestDialogState(ProviderContainer& container, AppNavigator& navigator,
    SnackBarService& snackBar, std::shared_ptr<PendingPairRequest> request)
    : m_container(container)
    , m_navigator(&navigator)
    , m_snackBar(&snackBar)
    , m_request(std::move(request))
{
    // The getters read the candidate anew on each call, so passing the request's signal on is
    // enough to refresh the page.
    connect(
        m_request.get(), &PendingPairRequest::candidateChanged, this, &PairRequestDialogState::deviceChanged);
}

FavoriteDevice PairRequestDialogState::device() const
{
    // The choices are kept apart from the candidate, so that a newer candidate does not wipe out
    // what the user picked.
    return m_choices ? withChoices(m_request->candidate(), *m_choices) : m_request->candidate();
}

QString PairRequestDialogState::shownName() const
{
    return pairedDeviceShownName(device());
}

QString PairRequestDialogState::shortFingerprint() const
{
    // Qualified because the member of the same name hides the free function, and the member takes
    // no argument.
    return wendaro::shortFingerprint(m_request->candidate().fingerprint);
}

int PairRequestDialogState::icon() const
{
    return deviceTypeIcon(m_request->candidate().deviceType);
}

void PairRequestDialogState::decline()
{
    // The answer goes to the request itself; the route is closed with an empty result that carries
    // none.
    m_request->decline();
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
    // Kept as the baseline for the comparison after the wait, since the candidate may have changed
    // by then.
    const FavoriteDevice shown = device();
    auto asked = showPairedDeviceDialog(*m_navigator, shown);
    const std::optional<FavoriteDevice> edited = co_await asked;
    if (!self || !edited)
        co_return;
    // Only what the person changed: what they left stays as the stored entry has it.
    m_choices = mergedChoices(m_choices.value_or(FavoriteDeviceChoices {}), changedChoices(shown, *edited));
    Q_EMIT deviceChanged();
}

QCoro::Task<void> PairRequestDialogState::approvePairRequest()
{
    // A second tap while the approval is being stored does nothing. The flag is cleared only on
    // failure.
    if (m_busy)
        co_return;
    const QPointer<PairRequestDialogState> self(this);
    // This copy keeps the request alive through the wait, even if the page and its m_request are
    // deleted meanwhile.
    const std::shared_ptr<PendingPairRequest> request = m_request;
    m_busy = true;
    Q_EMIT busyChanged();
    try {
        auto approving = request->approve(m_container.read(favoriteDevicesProvider), m_choices);
        co_await approving;
    } catch (const std::exception&) {
        // Without the stored device the request is not approved; leaving the page declines it.
        reportActionFailure(
            { kLog, QStringLiteral("Storing the paired device"), self ? m_snackBar : nullptr },
            std::current_exception());
        // The page stays open after a failure, and clearing the flag lets the user try again.
        if (self) {
            self->m_busy = false;
            Q_EMIT self->busyChanged();
        }
        co_return;
    }
    // The device is stored by now; if the page has gone meanwhile, there is nothing left to close
    // and no message is shown.
    if (!self || !isRouteShown(self))
        co_return;
    // The snack bar and the name are taken before closing, because both come from this state,
    // which may not outlive its route.
    const QPointer<SnackBarService> snackBar = m_snackBar;
    const QString name = shownName();
    closeRoute(self, QVariant());
    if (snackBar)
        snackBar->showSuccessSnackBar(currentTranslations()->devices().pairedWith(name));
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

QCoro::Task<void> NavigatorPairRequestPage::showPairRequestPage(std::shared_ptr<PendingPairRequest> request)
{
    const QPointer<AppNavigator> shownBy = m_navigator;
    // A requester that gave up before the page opened gets no page; the connection below handles
    // one that gives up later.
    if (!shownBy || !m_snackBar || isCanceled(request->requesterGone()))
        co_return;
    // The state is also the context of the connection below, so Qt drops the connection with it
    // and a late cancel cannot reach a deleted page.
    auto* state = new PairRequestDialogState(m_container, *shownBy, *m_snackBar, request);
    // Nobody is left to answer; from the event loop, not from inside the request's socket.
    QObject::connect(
        request->requesterGone().get(), &CancelToken::canceled, state,
        [state] { closeRoute(state, QVariant()); }, Qt::QueuedConnection);
    auto opened = shownBy->open(AppRoute::Kind::page, QStringLiteral("PairRequestDialog"), state);
    // The request is a by-value parameter held in the coroutine's frame, so it is still there for
    // the decline after the page's state has gone.
    co_await opened;
    // The back action or the window's close; after an approval the request ignores it.
    request->decline();
}

void installPairRequestPage(ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar)
{
    // The attached page may outlive the navigator and the snack bar: it holds both through
    // QPointer and checks them before use.
    container.read(hostPairRequestPageProvider)
        .attach(std::make_shared<NavigatorPairRequestPage>(container, navigator, snackBar));
}

} // namespace wendaro
