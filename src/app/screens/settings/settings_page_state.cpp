/*
 * Answers the settings rows from the providers' present state and runs the dialogs and changes
 * behind them as coroutines. The constructor fills in unset services and ties the settings, the
 * server, the recent files and the locale to the one changed() signal, so a change in one of them
 * has every notifying property read again. A request from the page starts a coroutine through
 * launch(); the dialog ones first check that the navigator is still there. The page may be
 * destroyed while a coroutine waits, so what is needed afterwards is taken beforehand or reached
 * through a QPointer.
 */
#include "screens/settings/settings_page_state.h"

#include "core/persistence/persistence_service.h"
#include "core/platform/open_url.h"
#include "core/settings/settings_notifier.h"
#include "core/theme/app_theme.h"
#include "hosting/checks/file_hosting_support.h"
#include "hosting/server/server_notifier.h"
#include "screens/common/action_launcher.h"
#include "screens/common/history_clear_prompts.h"
#include "screens/common/local_path_dialogs.h"
#include "screens/common/platform_tests.h"
#include "screens/common/text_prompt_dialog.h"
#include "screens/netlog/network_log_page_opener.h"
#include "screens/settings/accent_color_dialog.h"
#include "screens/settings/language_dialog.h"
#include "screens/settings/port_discovery_dialog.h"
#include "screens/settings/settings_page_requests.h"
#include "transfers/history/recent_files_notifier.h"
#include "translations/language_names.h"
#include "translations/locale_choice.h"
#include "translations/locale_settings.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace wendaro {

namespace {

const Logger kLog(QStringLiteral("SettingsPage"));

// The theme is applied at once; the window frame follows once the page has redrawn.
constexpr std::chrono::milliseconds kThemeFrameDelay { 500 };

// The toggle's order, which is also the cycle of a tap on the row.
constexpr ThemePreference kThemeModes[]
    = { ThemePreference::light, ThemePreference::system, ThemePreference::dark };

// The timer and the duration live in the coroutine's frame, so they last until the wait ends
// without the caller keeping anything.
QCoro::Task<void> waitFor(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await qCoro(timer).waitForTimeout();
}

// A std::exception from the read counts as having no system colours, so the accentColor getter and
// the accent dialog go on without them.
OptionalDynamicColors systemColorsOf(ProviderContainer& container)
{
    // Start-up detects them; a container without them has none.
    try {
        return container.read(dynamicColorsProvider);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

QString accentColorLabel(const std::optional<ArgbColor>& stored)
{
    const auto texts = currentTranslations();
    if (!stored) {
        return texts->appearance().colorDynamic();
    }
    // Compared by value: a stored colour equal to the default one reads as the default, while no
    // stored colour at all is the dynamic case above.
    return *stored == kDefaultPrimaryColor ? texts->appearance().colorDefault()
                                           : texts->appearance().colorCustom();
}

// With the bounds 10 and 1000, " 5 " gives 10, "-3" gives 10 and "5000" gives 1000. "12a", an
// empty text or a number too large for qint64 fails to parse and gives none; it is not clamped.
std::optional<qint64> historyDepthFromText(const QString& text)
{
    bool ok = false;
    const qint64 depth = text.trimmed().toLongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return std::clamp(depth, kMinHistoryDepth, kMaxHistoryDepth);
}

// The two QPointer members read from m_services, so m_services has to stay declared before them.
// They become null when their object is destroyed, which the raw pointers in m_services do not;
// after construction the methods use the QPointers. The container has no such guard: it must be
// given and outlive the page and its running coroutines.
SettingsPageState::SettingsPageState(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_navigator(m_services.navigator)
    , m_snackBar(m_services.snackBar)
{
    if (!m_services.openUrl) {
        m_services.openUrl = [](const QString& address) {
            launchAction(
                nullptr, wendaro::openUrl(address), { kLog, QStringLiteral("Opening a link"), nullptr });
        };
    }
    if (!m_services.delay) {
        m_services.delay = waitFor;
    }
    // The chooser captures a guarded navigator and not the page, because openLanguageDialog hands
    // a copy of it to the dialog's services.
    if (!m_services.chooseSaveLocation) {
        // The save dialog through the page's navigator; none without a navigator.
        m_services.chooseSaveLocation
            = [navigator = QPointer<AppNavigator>(m_navigator)](
                  QString suggestedName) { return chooseSaveFileLocation(navigator, suggestedName); };
    }
    ProviderContainer& container = *m_services.container;
    m_values = new SettingsValues({ &container, m_services.snackBar, m_services.applyAutoStart }, this);
    // Both this list and the values are CONSTANT properties, so they have to be made here, before
    // QML reads them. Without hosting the list stays null.
    if (m_services.hostingSupported) {
        m_sharedFolders = new SharedFolderListState(
            { &container, m_services.navigator, m_services.snackBar, m_services.folderPicker }, true, this);
    }
    // Generic because the three providers pass different state types; the value is ignored, as the
    // getters read the state themselves.
    const auto rebuild = [this](const auto&) { Q_EMIT changed(); };
    container.read(settingsProvider).watch(this, rebuild);
    container.read(serverProvider).watch(this, rebuild);
    container.read(recentFilesProvider).watch(this, rebuild);
    // The labels are translated when read, so they change with the language even where no setting
    // did.
    connect(&localeSettings(), &LocaleSettings::currentLocaleChanged, this, &SettingsPageState::changed);
}

// A reference into the notifier's state, not a copy: read what is needed before a co_await, since
// settings can change during it.
const SettingsState& SettingsPageState::settings() const
{
    return m_services.container->read(settingsProvider).state();
}

bool SettingsPageState::canClearHistory() const
{
    return !m_services.container->read(recentFilesProvider).state().isEmpty();
}

QString SettingsPageState::languageLabel() const
{
    const std::optional<AppLocale>& locale = settings().locale;
    if (!locale) {
        return currentTranslations()->settings().systemOption();
    }
    return localeDisplayName(localeSettings(), *locale);
}

int SettingsPageState::themeModeIndex() const
{
    const ThemePreference mode = settings().themeMode;
    for (int index = 0; index < int(std::size(kThemeModes)); ++index) {
        if (kThemeModes[index] == mode) {
            return index;
        }
    }
    // The position of the system mode in kThemeModes, for a mode the table does not list; it has
    // to follow if the table is reordered.
    return 1;
}

QString SettingsPageState::themeLabel() const
{
    const auto texts = currentTranslations();
    switch (settings().themeMode) {
    case ThemePreference::light:
        return texts->appearance().themeLight();
    case ThemePreference::dark:
        return texts->appearance().themeDark();
    case ThemePreference::system:
        // Leaves the switch, so the return below serves the system mode and any value without a
        // case.
        break;
    }
    return texts->appearance().themeSystem();
}

QColor SettingsPageState::accentColor() const
{
    return themeSeed(settings().primaryColor, systemColorsOf(*m_services.container)).toQColor();
}

// Call it only inside a catch block, where std::current_exception() holds the failure. After a
// co_await the caller has to check first that the page still exists.
void SettingsPageState::showFailure(const QString& action)
{
    reportActionFailure({ kLog, action, m_snackBar }, std::current_exception());
}

// The task is moved because a QCoro task cannot be copied. An exception its coroutine does not
// catch, such as a failed store in editHistoryDepth, leaves through the task and not through
// showFailure.
void SettingsPageState::launch(QCoro::Task<void> task, const QString& action)
{
    launchAction(this, std::move(task), { kLog, action, m_snackBar });
}

QCoro::Task<void> SettingsPageState::editHistoryDepth()
{
    if (!m_navigator) {
        co_return;
    }
    // Taken before the prompt opens, so storing the answer does not touch the page, which may be
    // gone by then.
    SettingsNotifier& settingsNotifier = m_services.container->read(settingsProvider);
    TextPromptOptions options;
    options.title = currentTranslations()->settings().historyDepth();
    options.initialText = QString::number(settings().historyDepth);
    options.numeric = true;
    auto asking = showTextPrompt(*m_navigator, options);
    const std::optional<QString> answer = co_await asking;
    if (!answer || answer->isEmpty()) {
        co_return;
    }
    const std::optional<qint64> depth = historyDepthFromText(*answer);
    // Text that is no number ends the edit with the stored depth unchanged.
    if (!depth) {
        co_return;
    }
    auto storing = settingsNotifier.setHistoryDepth(*depth);
    co_await storing;
}

QCoro::Task<void> SettingsPageState::clearHistory()
{
    if (!m_navigator || !m_snackBar) {
        co_return;
    }
    const QPointer<SettingsPageState> self(this);
    try {
        auto clearing = confirmAndClearHistory(*m_services.container, HistoryClearRequest {},
            historyClearPrompts(this, *m_navigator, *m_snackBar));
        co_await clearing;
    } catch (const std::exception&) {
        // The page can go away while the confirmation is open, and showFailure is its member.
        if (self) {
            showFailure(QStringLiteral("Clearing the history"));
        }
    }
}

QCoro::Task<void> SettingsPageState::editDeviceName()
{
    if (!m_navigator) {
        co_return;
    }
    // The namespace is spelled out because this method's own name hides the free function.
    auto editing = wendaro::editDeviceName(
        serverSettingsCaller(), *m_navigator, SameDeviceName::restartsAStoppedServer);
    co_await editing;
}

QCoro::Task<void> SettingsPageState::editPortDiscovery()
{
    if (!m_navigator) {
        co_return;
    }
    const QPointer<SettingsPageState> self(this);
    auto asking
        = showPortDiscoveryDialog(*m_navigator, m_services.container->read(settingsProvider), m_snackBar);
    const std::optional<int> port = co_await asking;
    // No port means the dialog was cancelled or dismissed, so the server is not restarted.
    if (!self || !port) {
        co_return;
    }
    // Also an unchanged port: the server restarts with the discovery settings just stored.
    auto applying = applyServerSettings(serverSettingsCaller(), std::nullopt, *port);
    co_await applying;
}

// Passing this as the page lets applyServerSettings stop at its next step once the page is
// destroyed.
ServerSettingsCaller SettingsPageState::serverSettingsCaller()
{
    return { *m_services.container, this, m_snackBar };
}

void SettingsPageState::chooseThemeMode(int index)
{
    // Any negative index steps to the next mode and wraps round: from dark, (2 + 1) % 3 gives 0,
    // light. An index past the table is ignored.
    if (index < 0) {
        index = (themeModeIndex() + 1) % int(std::size(kThemeModes));
    }
    if (index >= int(std::size(kThemeModes))) {
        return;
    }
    launch(setThemeModeFromSettings(kThemeModes[index]), QStringLiteral("Changing the theme"));
}

QCoro::Task<void> SettingsPageState::setThemeModeFromSettings(ThemePreference mode)
{
    const QPointer<SettingsPageState> self(this);
    ProviderContainer& container = *m_services.container;
    // The navigator and a copy of the delay function are kept in the coroutine, because the steps
    // after storing run on even when the page has closed meanwhile.
    const QPointer<AppNavigator> navigator = m_navigator;
    const auto delay = m_services.delay;
    try {
        auto storing = container.read(settingsProvider).setThemeMode(mode);
        co_await storing;
    } catch (const std::exception&) {
        if (self) {
            showFailure(QStringLiteral("Storing the theme"));
        }
        co_return;
    }
    // Reached only once the mode is stored; a failed store returns above, so the window frame is
    // not told of a theme that was not kept.
    auto waiting = delay(kThemeFrameDelay);
    co_await waiting;
    // The signal depends on the navigator still being mounted, not on this page.
    if (navigator && navigator->isMounted()) {
        Q_EMIT container.read(settingsPageRequestsProvider).themeBrightnessChanged();
    }
}

QCoro::Task<void> SettingsPageState::openLanguageDialog()
{
    if (!m_navigator) {
        co_return;
    }
    ProviderContainer& container = *m_services.container;
    // A local of the coroutine, so it lasts as long as the dialog is awaited.
    LanguageDialogServices services;
    services.applyChoice = localeChoiceApplier(container.read(persistenceProvider).store(), localeSettings());
    services.chooseSaveLocation = m_services.chooseSaveLocation;
    services.snackBar = m_snackBar;
    services.desktop = m_services.desktop;
    auto showing
        = showLanguageDialog(*m_navigator, container.read(settingsProvider), localeSettings(), services);
    co_await showing;
}

QCoro::Task<void> SettingsPageState::openAccentColorDialog()
{
    if (!m_navigator) {
        co_return;
    }
    const QPointer<SettingsPageState> self(this);
    ProviderContainer& container = *m_services.container;
    try {
        auto showing = showAccentColorDialog(
            *m_navigator, container.read(settingsProvider), systemColorsOf(container));
        co_await showing;
    } catch (const std::exception&) {
        if (self) {
            showFailure(QStringLiteral("Choosing the accent colour"));
        }
    }
}

void SettingsPageState::openNetworkLog()
{
    // Both are passed on by reference, so a missing one makes the request do nothing.
    if (m_navigator && m_snackBar) {
        launch(openNetworkLogPage(*m_services.container, *m_navigator, *m_snackBar),
            QStringLiteral("Opening the network log"));
    }
}

void SettingsPageState::openWelcomeAgain()
{
    Q_EMIT m_services.container->read(settingsPageRequestsProvider).welcomeAgainRequested();
}

void SettingsPageState::openFeedback()
{
    // Checked here as well as in the property, so a call with no link set does not open an empty
    // address.
    if (hasFeedbackLink()) {
        m_services.openUrl(m_services.links.feedback);
    }
}

void SettingsPageState::openHomepage()
{
    if (hasHomepageLink()) {
        m_services.openUrl(m_services.links.homepage);
    }
}

} // namespace wendaro
