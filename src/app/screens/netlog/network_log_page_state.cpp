/*
 * Drives the network log page: it turns the log, settings and network state into rows for the view
 * and carries out copying, clearing and resetting. Change signals of the providers are passed on
 * as the page's own, and the view then reads the rows afresh. The two slow sources are started
 * once in the constructor; their results land in shared optionals, and their completion signals
 * are awaited both by the page's refresh and by the copy action. Coroutines can outlast the page,
 * so they hold a lifetime guard, and notices appear only while the page is shown.
 */
#include "screens/netlog/network_log_page_state.h"

#include "core/async/lifetime_guard.h"
#include "core/logging/failure_text.h"
#include "core/logging/log_entry_line.h"
#include "core/logging/logger.h"
#include "core/logging/network_log_notifier.h"
#include "core/settings/settings_notifier.h"
#include "core/startup/launch_args.h"
#include "discovery/network/network_state_notifier.h"
#include "screens/common/action_launcher.h"
#include "screens/common/app_route.h"
#include "screens/common/confirm_dialog.h"
#include "screens/netlog/diagnostics_text.h"
#include "translations/locale_settings.h"

namespace wendaro {

namespace {

const Logger kLog("Init");

// Looked up at each call, so a text follows the language current at that moment.
QString text(const char* path)
{
    return currentTranslations()->textAt(QString::fromLatin1(path));
}

// Both parameters are taken by value so that they live in the coroutine's frame: the callable
// stays alive while its task runs, and the result has a place to go even if the page is destroyed
// meanwhile.
template <class T>
QCoro::Task<void> fillFrom(std::function<QCoro::Task<T>()> source, std::shared_ptr<std::optional<T>> into)
{
    auto loading = source();
    *into = co_await loading;
}

template <class T>
CompletionSignal startLoading(
    const std::function<QCoro::Task<T>()>& source, const std::shared_ptr<std::optional<T>>& into)
{
    // An unset source counts as finished at once. Its optional stays empty, but whoever awaits the
    // signal does not hang.
    if (!source) {
        CompletionSignal nothing;
        nothing.complete();
        return nothing;
    }
    return CompletionSignal::forTask(fillFrom(source, into));
}

// False when the loading failed; with `loading`, the failure is logged under that name.
QCoro::Task<bool> ended(CompletionSignal signal, QString loading = {})
{
    std::exception_ptr failure;
    try {
        co_await signal;
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!loading.isEmpty())
        kLog.warning(loading + QStringLiteral(" failed"), failureText(failure));
    co_return false;
}

} // namespace

NetworkLogPageState::NetworkLogPageState(NetworkLogPageServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // The container pointer must be set; it is dereferenced here and in the readers without a
    // check.
    ProviderContainer& container = *m_services.container;
    connect(&container.read(networkLogProvider), &NotifierSignals::changed, this,
        &NetworkLogPageState::logChanged);
    for (NotifierSignals* source : std::initializer_list<NotifierSignals*> {
             &container.read(settingsProvider), &container.read(networkStateProvider) }) {
        connect(source, &NotifierSignals::changed, this, &NetworkLogPageState::infoChanged);
    }
    // Both loads are started before either is awaited, so they can overlap. The signals must be
    // assigned before watchPending() runs, since it awaits them.
    m_systemInfoLoaded = startLoading(m_services.systemInfo, m_systemInfo);
    m_displaysLoaded = startLoading(m_services.displays, m_displays);
    launch(watchPending(), QStringLiteral("Loading the device information"));
}

NetworkLogPageState::~NetworkLogPageState() = default;

void NetworkLogPageState::setCurrentTab(int tab)
{
    // A value outside the two tabs, such as 2, is ignored and emits nothing.
    if (tab != m_currentTab && (tab == logTab || tab == infoTab)) {
        m_currentTab = tab;
        Q_EMIT currentTabChanged();
    }
}

QVariantList NetworkLogPageState::logLines() const
{
    QVariantList lines;
    for (const LogEntry& entry : m_services.container->read(networkLogProvider).state()) {
        const LogLineText line = logEntryLine(entry);
        // The view keeps the gap after the stamp itself: a space of its own would stay at the
        // stamp's right in a right-to-left layout too, away from the text.
        lines.append(QVariantMap { { QStringLiteral("prefix"), line.prefix },
            { QStringLiteral("stamp"), line.prefix.trimmed() }, { QStringLiteral("text"), line.text } });
    }
    return lines;
}

bool NetworkLogPageState::logEmpty() const
{
    return m_services.container->read(networkLogProvider).state().isEmpty();
}

QList<NetworkLogPageState::InfoRow> NetworkLogPageState::rows(bool forCopy) const
{
    ProviderContainer& container = *m_services.container;
    const SettingsState& settings = container.read(settingsProvider).state();
    // A loaded, non-empty list gives one line per display. With no list yet, or after a failed
    // load, the window's media information takes its place. A list that loaded empty leaves the
    // row blank on the page but gives the media information in the copy. A copy made while the
    // page is not shown leaves out the media information.
    QString displays;
    if (m_displays->has_value() && !(*m_displays)->isEmpty()) {
        displays = (*m_displays)->join(QLatin1Char('\n'));
    } else if (!m_displays->has_value() || forCopy) {
        displays
            = forCopy && !isShown() ? QString() : (m_services.mediaInfo ? m_services.mediaInfo() : QString());
    }
    // This order is that of both the page and the copied text. The system information reads "-"
    // until it has loaded, and stays so if loading fails.
    return {
        { text("settings.deviceName"), settings.deviceName },
        { text("networkLog.ip"), addressesText(container.read(networkStateProvider).state().localIps) },
        { text("portDiscovery.port"), QString::number(settings.port) },
        { text("networkLog.os"), m_services.operatingSystem ? m_services.operatingSystem() : QString() },
        { text("networkLog.commandLine"),
            commandLineText(m_services.programPath, container.read(launchArgsProvider)) },
        { text("networkLog.systemInfo"), m_systemInfo->value_or(QStringLiteral("-")) },
        { text("networkLog.displays"), displays },
        { text("home.settings"), settingsSummaryText(settings) },
    };
}

QVariantList NetworkLogPageState::infoRows() const
{
    QVariantList rowMaps;
    for (const InfoRow& row : rows(false)) {
        rowMaps.append(
            QVariantMap { { QStringLiteral("label"), row.label }, { QStringLiteral("value"), row.value } });
    }
    return rowMaps;
}

QString NetworkLogPageState::networkInfoText() const
{
    QStringList blocks;
    for (const InfoRow& row : rows(true)) {
        blocks.append(row.label + QLatin1Char('\n') + row.value);
    }
    return blocks.join(QStringLiteral("\n\n"));
}

bool NetworkLogPageState::isShown() const
{
    // The flag matters for a state without a route as its parent, which counts as shown until
    // close() sets it. Otherwise the route decides.
    if (m_closed) {
        return false;
    }
    const auto* route = qobject_cast<const AppRoute*>(parent());
    return !route || route->shown();
}

void NetworkLogPageState::setResetting(bool resetting)
{
    if (resetting != m_resetting) {
        m_resetting = resetting;
        Q_EMIT resettingChanged();
    }
}

QCoro::Task<void> NetworkLogPageState::watchPending()
{
    const LifetimeGuard guard(this);
    auto systemInfo = ended(m_systemInfoLoaded, QStringLiteral("Loading the system information"));
    co_await systemInfo;
    if (!guard) {
        co_return;
    }
    // Sent whether or not loading succeeded, and before the displays are awaited, so that a slow
    // display list does not hold back the system information.
    Q_EMIT infoChanged();
    auto displays = ended(m_displaysLoaded, QStringLiteral("Loading the displays"));
    co_await displays;
    if (guard) {
        Q_EMIT infoChanged();
    }
}

void NetworkLogPageState::copyLogText()
{
    const QList<LogEntry>& entries = m_services.container->read(networkLogProvider).state();
    if (entries.isEmpty() || !m_services.setClipboardText) {
        return;
    }
    // The text is copied even if the page is no longer shown; only the notice depends on that.
    m_services.setClipboardText(networkLogText(entries));
    if (isShown() && m_services.snackBar) {
        m_services.snackBar->showSuccessSnackBar(text("common.copiedToClipboard"));
    }
}

void NetworkLogPageState::clearLog()
{
    m_services.container->read(networkLogProvider).clearLog();
}

void NetworkLogPageState::copyNetworkInfo()
{
    launch(copyNetworkInfoAction(), QStringLiteral("Copying the network information"));
}

void NetworkLogPageState::launch(QCoro::Task<void> task, const QString& action)
{
    launchAction(this, std::move(task), { kLog, action, m_services.snackBar });
}

QCoro::Task<void> NetworkLogPageState::copyNetworkInfoAction()
{
    const LifetimeGuard guard(this);
    // No name is passed, so a failure is not logged a second time: watchPending() already logs it.
    // If either load failed, nothing is copied.
    auto systemInfo = ended(m_systemInfoLoaded);
    const bool haveSystemInfo = co_await systemInfo;
    auto displays = ended(m_displaysLoaded);
    const bool haveDisplays = co_await displays;
    if (!guard || !haveSystemInfo || !haveDisplays || !m_services.setClipboardText) {
        co_return;
    }
    m_services.setClipboardText(networkInfoText());
    if (isShown() && m_services.snackBar) {
        m_services.snackBar->showSuccessSnackBar(text("common.copiedToClipboard"));
    }
}

void NetworkLogPageState::confirmResetSettings()
{
    launch(confirmResetSettingsAction(), QStringLiteral("Resetting the settings"));
}

QCoro::Task<void> NetworkLogPageState::confirmResetSettingsAction()
{
    if (m_resetting || !m_services.navigator) {
        co_return;
    }
    const LifetimeGuard guard(this);
    auto asked = showConfirmDialog(
        *m_services.navigator, text("networkLog.confirmResetSettings"), text("networkLog.resetWarning"));
    const std::optional<bool> answer = co_await asked;
    // Everything is checked again because the page may have closed, or another reset begun, while
    // the dialog was open. A dialog ended without an answer gives an empty optional, which also
    // differs from true and counts as a refusal.
    if (!guard || !isShown() || answer != true || m_resetting || !m_services.resetAllData) {
        co_return;
    }
    // Set before the reset is awaited, so that close() and a second request are refused meanwhile.
    setResetting(true);
    std::exception_ptr failure;
    try {
        auto resetting = m_services.resetAllData();
        co_await resetting;
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (failure) {
        // The failure is reported in either case, but without a snack bar when the page is gone or
        // hidden. The guard is tested first, so no member is read after destruction.
        const bool shown = guard && isShown();
        reportActionFailure(
            { kLog, QStringLiteral("Reset"), shown ? m_services.snackBar : nullptr }, failure);
        if (shown) {
            setResetting(false);
        }
        co_return;
    }
    // Nothing else: the running application keeps its state until the user restarts it, as
    // the dialog said.
    if (guard && isShown()) {
        setResetting(false);
    }
}

void NetworkLogPageState::close()
{
    if (m_resetting) {
        return;
    }
    // Without a route there is nothing to dismiss, so only the flag that isShown() reads is set.
    if (auto* route = qobject_cast<AppRoute*>(parent())) {
        route->dismiss(true);
    } else {
        m_closed = true;
    }
}

} // namespace wendaro
