/*
 * Lists the interface languages, switches to the chosen one and exports a translation for editing.
 * The list and the selected line are computed from the settings and the translations on each read,
 * and one signal refreshes both. A successful choice closes the dialog, while a failed choice and
 * an export leave it open. Both run as coroutines during which the dialog may go away, so they
 * check a guarded pointer after waiting.
 */
#include "screens/settings/language_dialog.h"

#include "screens/common/action_launcher.h"
#include "screens/common/close_route.h"
#include "translations/language_names.h"

namespace wendaro {
namespace {

const Logger kLog(QStringLiteral("LanguageDialog"));

} // namespace

LanguageDialogState::LanguageDialogState(
    SettingsNotifier& settings, LocaleSettings& locales, LanguageDialogServices services, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_locales(locales)
    , m_services(std::move(services))
{
    settings.watchPart(
        this, [](const SettingsState& state) { return state.locale; },
        [this](const auto&) { Q_EMIT changed(); });
    // The label of the system entry is in the current language, so the list must also be read
    // again when the translations switch.
    connect(&locales, &LocaleSettings::currentLocaleChanged, this, &LanguageDialogState::changed);
    // The snack bar is taken from m_services because the services parameter has already been moved
    // from.
    launchAction(this, loadLanguageNames(locales, this, [this] { Q_EMIT changed(); }),
        { kLog, QStringLiteral("Loading the language names"), m_services.snackBar });
}

QVariantList LanguageDialogState::entries() const
{
    // The system entry comes first with an empty tag, the same value selectedTag() returns when no
    // language is stored and chooseLanguage() reads as following the system.
    QVariantList entries;
    entries.append(QVariantMap {
        { QStringLiteral("tag"), QString() },
        { QStringLiteral("label"), m_locales.currentTranslations()->settings().systemOption() },
    });
    for (const AppLocale locale : allAppLocales()) {
        entries.append(QVariantMap {
            { QStringLiteral("tag"), localeTag(locale) },
            { QStringLiteral("label"), localeDisplayName(m_locales, locale) },
        });
    }
    return entries;
}

QString LanguageDialogState::selectedTag() const
{
    const std::optional<AppLocale>& locale = m_settings.state().locale;
    return locale ? localeTag(*locale) : QString();
}

void LanguageDialogState::choose(const QString& tag)
{
    launchAction(
        this, chooseLanguage(tag), { kLog, QStringLiteral("Choosing a language"), m_services.snackBar });
}

void LanguageDialogState::editTranslation()
{
    launchAction(this, exportChosenTranslation(),
        { kLog, QStringLiteral("Exporting a translation"), m_services.snackBar });
}

void LanguageDialogState::cancel()
{
    closeRoute(this, QVariant());
}

// The tag is taken by value because the coroutine goes on after choose() and its reference
// argument are gone.
QCoro::Task<void> LanguageDialogState::chooseLanguage(QString tag)
{
    std::optional<AppLocale> choice;
    if (!tag.isEmpty()) {
        // An unknown tag must end here: going on with an empty choice would mean following the
        // system.
        choice = appLocaleFromTag(tag);
        if (!choice) {
            co_return;
        }
    }
    // Both are copied before the wait, since the dialog may be destroyed during it and its members
    // must not be read afterwards.
    const QPointer<LanguageDialogState> self(this);
    const std::function<void()> initTray = m_services.initTray;
    try {
        auto applying = m_settings.setLocale(choice, m_services.applyChoice);
        co_await applying;
    } catch (const std::exception&) {
        // The language could not be switched: nothing was stored, the dialog shows the
        // previous choice and stays open.
        co_return;
    }
    // The language is already switched at this point, so a failing tray is ignored and the dialog
    // still closes.
    try {
        if (initTray) {
            initTray();
        }
    } catch (const std::exception&) {
    }
    // The user may have closed the dialog during the wait; then there is nothing left to close.
    if (self && isRouteShown(self)) {
        closeRoute(self, true);
    }
}

QCoro::Task<void> LanguageDialogState::exportChosenTranslation()
{
    if (!m_services.chooseSaveLocation) {
        co_return;
    }
    const QPointer<LanguageDialogState> self(this);
    const QPointer<SnackBarService> snackBar = m_services.snackBar;
    try {
        auto exporting
            = exportTranslation(m_locales, m_settings.state().locale, m_services.chooseSaveLocation);
        co_await exporting;
    } catch (const std::exception&) {
        // The message appears only while the dialog is still shown; after that the failure is
        // reported without a snack bar.
        const bool shown = self && isRouteShown(self);
        reportActionFailure({ kLog, QStringLiteral("Exporting a translation"), shown ? snackBar : nullptr },
            std::current_exception());
    }
}

QCoro::Task<void> showLanguageDialog(AppNavigator& navigator, SettingsNotifier& settings,
    LocaleSettings& locales, LanguageDialogServices services)
{
    auto* state = new LanguageDialogState(settings, locales, std::move(services));
    auto opened = navigator.open(AppRoute::Kind::dialog, QStringLiteral("LanguageDialog"), state);
    co_await opened;
}

} // namespace wendaro
