/*
 * Drives the welcome slides, the language menu and the way out of the flow. Button and wheel meet
 * in animateToWelcomePage, which changes the page index at once and holds m_animating until the
 * view reports the end of its move; presses and turns in between start nothing. Leaving runs
 * through finishWelcome, which m_busy limits to one run at a time and which ends in the caller's
 * finish callback. A chosen language goes to the settings notifier, and the watches set up in the
 * constructor turn the change into signals for QML. The coroutines can outlast the page, so they
 * copy or guard what they use after a wait.
 */
#include "screens/welcome/welcome_page_state.h"

#include "core/logging/logger.h"
#include "core/persistence/persistence_service.h"
#include "hosting/checks/file_hosting_support.h"
#include "screens/common/action_launcher.h"
#include "screens/common/close_route.h"
#include "screens/common/motion.h"
#include "screens/folders/shared_folders_page_opener.h"
#include "translations/language_names.h"
#include "translations/locale_choice.h"

#include <cmath>
#include <QScopeGuard>

namespace wendaro {

namespace {

const Logger kLog("Init");

// Holds translation keys rather than text, so the features property can be CONSTANT although the
// language may change while the page is shown.
struct Feature {
    int icon;
    const char* titleKey;
    const char* bodyKey;
};

// Sized by kPageCount, which also bounds the page index: one entry too many does not compile, but
// one too few compiles and leaves a slide with icon 0 and null keys.
constexpr Feature kFeatures[WelcomePageState::kPageCount] = {
    { 0xe2c9, "welcome.shareTitle", "welcome.shareText" },
    { 0xe32a, "welcome.pairTitle", "welcome.pairText" },
    { 0xe2c8, "welcome.manageTitle", "welcome.manageText" },
};

} // namespace

QString languageShortCode(AppLocale locale)
{
    return languageCode(locale).toUpper();
}

WelcomePageState::WelcomePageState(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    SettingsNotifier& settings = m_services.container->read(settingsProvider);
    // Kept only to notice a change: the property's getter computes the value anew, and the watch
    // below compares with this copy so that unrelated settings changes emit nothing.
    m_needsSharedFolders = needsSharedFolders();
    settings.watch(this, [this](const SettingsState&) {
        const bool needs = needsSharedFolders();
        if (needs != m_needsSharedFolders) {
            m_needsSharedFolders = needs;
            Q_EMIT needsSharedFoldersChanged();
        }
    });
    // The stored choice and the locale in use are separate sources, and the three language
    // properties share one signal, so both this watch and the connection below emit it.
    settings.watchPart(
        this, [](const SettingsState& state) { return state.locale; },
        [this](const std::optional<AppLocale>&) { Q_EMIT languagesChanged(); });
    connect(
        &localeSettings(), &LocaleSettings::currentLocaleChanged, this, &WelcomePageState::languagesChanged);
    // The menu names each language in itself once every language is loaded.
    launch(loadLanguageNames(localeSettings(), this, [this] { Q_EMIT languagesChanged(); }),
        QStringLiteral("Loading the language names"));
}

QString WelcomePageState::buttonKey() const
{
    return lastPage() ? QStringLiteral("welcome.getStarted") : QStringLiteral("welcome.next");
}

void WelcomePageState::setPointerOverSlides(bool over)
{
    if (over != m_pointerOverSlides) {
        m_pointerOverSlides = over;
        Q_EMIT pointerOverSlidesChanged();
    }
}

bool WelcomePageState::needsSharedFolders() const
{
    // Read from the settings at each call, so a folder added while the page is open counts at the
    // next press of "Get started".
    return isFileHostingSupported()
        && m_services.container->read(settingsProvider).state().sharedRoots.isEmpty();
}

QVariantList WelcomePageState::features() const
{
    QVariantList features;
    for (const Feature& feature : kFeatures) {
        features.append(QVariantMap {
            { QStringLiteral("featureIcon"), feature.icon },
            { QStringLiteral("titleKey"), QString::fromLatin1(feature.titleKey) },
            { QStringLiteral("bodyKey"), QString::fromLatin1(feature.bodyKey) },
        });
    }
    return features;
}

QVariantList WelcomePageState::languages() const
{
    QVariantList languages;
    for (const AppLocale locale : allAppLocales()) {
        const QString tag = localeTag(locale);
        const QString name = localeDisplayName(localeSettings(), locale);
        languages.append(QVariantMap {
            { QStringLiteral("tag"), tag },
            { QStringLiteral("code"), languageShortCode(locale) },
            { QStringLiteral("name"), name.isEmpty() ? tag : name },
        });
    }
    return languages;
}

QString WelcomePageState::storedLocaleTag() const
{
    const std::optional<AppLocale> stored = m_services.container->read(settingsProvider).state().locale;
    return stored ? localeTag(*stored) : QString();
}

QString WelcomePageState::currentLocaleTag() const
{
    return localeTag(localeSettings().currentLocale());
}

void WelcomePageState::pressButton()
{
    // A press while the slides move falls into the move, also on its way to the last slide:
    // a quick double press never skips that slide into "Get started".
    if (m_animating) {
        return;
    }
    // Reaching the last slide and finishing take two presses: from index 1 a press only moves to
    // index 2, and the next one, once the move has ended, finishes.
    if (lastPage()) {
        launch(finishWelcome(needsSharedFolders()), QStringLiteral("Finishing the welcome"));
    } else {
        animateToWelcomePage(kPageCount, m_pageIndex + 1, true);
    }
}

// Skips the shared-folders step even when no folder is shared. While a finish is already running,
// for example with the shared-folders page open, this does nothing, because finishWelcome returns
// on m_busy.
void WelcomePageState::close()
{
    launch(finishWelcome(false), QStringLiteral("Finishing the welcome"));
}

void WelcomePageState::launch(QCoro::Task<void> task, const QString& action)
{
    launchAction(this, std::move(task), { kLog, action, m_services.snackBar });
}

bool WelcomePageState::animateToWelcomePage(int count, int target, bool scrollToTop)
{
    // Without an attached pager nobody would call slideMoveEnded, and m_animating would stay set
    // and block the button for good, so such a move is refused before any state changes.
    if (m_animating || !m_pagerAttached || target < 0 || target >= count || target == m_pageIndex) {
        return false;
    }
    // Set until the view says its move is over, however long that takes: a press or a turn
    // of the wheel meanwhile falls into it.
    setAnimating(true);
    // The old index has to be saved before setPageIndex overwrites it, since the view needs it as
    // the start of its move. The signal goes out last, when pageIndex and animating already hold
    // their new values.
    const int previous = m_pageIndex;
    setPageIndex(target);
    Q_EMIT slideMoveStarted(previous, scrollToTop);
    return true;
}

void WelcomePageState::setPagerAttached(bool attached)
{
    m_pagerAttached = attached;
    if (!attached) {
        // No view is left to end a move.
        setAnimating(false);
    }
}

void WelcomePageState::slideMoveEnded()
{
    setAnimating(false);
}

void WelcomePageState::setAnimating(bool animating)
{
    if (animating != m_animating) {
        m_animating = animating;
        Q_EMIT animatingChanged();
    }
}

// Only records the index and starts no move. The pager reporting the slide that
// animateToWelcomePage already set is a repeat and emits nothing; a swipe brings a new index and
// updates the button through pageIndexChanged.
void WelcomePageState::setPageIndex(int index)
{
    if (index < 0 || index >= kPageCount || index == m_pageIndex) {
        return;
    }
    m_pageIndex = index;
    Q_EMIT pageIndexChanged();
}

// Decides whether the slides or the page's scroll view get the turn. Away from the slides, a page
// that can scroll keeps it; otherwise the slides take it if there is a neighbor to go to or a move
// is still running.
bool WelcomePageState::wheel(double dx, double dy, bool scrollViewCanScroll)
{
    if (!m_pointerOverSlides && scrollViewCanScroll) {
        return false;
    }
    // The stronger axis wins, and the vertical one on a tie: dx -5 with dy 3 gives -5, one slide
    // back. Only the sign matters, so a strong turn still moves by a single slide.
    const double delta = std::abs(dy) >= std::abs(dx) ? dy : dx;
    if (delta == 0) {
        return false;
    }
    const int target = m_pageIndex + (delta > 0 ? 1 : -1);
    const bool inRange = target >= 0 && target < kPageCount;
    // At the first slide a turn back gives target -1, which is left to the page when idle. During
    // a move it is swallowed instead, so that the rest of a wheel gesture does not scroll the
    // page.
    if (!inRange && !m_animating) {
        return false;
    }
    if (inRange) {
        // The result is ignored on purpose: a turn towards an existing slide counts as taken even
        // when a running move keeps it from starting another.
        animateToWelcomePage(kPageCount, target);
    }
    return true;
}

void WelcomePageState::setBusy(bool busy)
{
    if (busy != m_busy) {
        m_busy = busy;
        Q_EMIT busyChanged();
    }
}

// Optionally asks for a first shared folder, then runs the caller's finish. Closing the
// shared-folders page leads on to finish whether or not a folder was added.
QCoro::Task<void> WelcomePageState::finishWelcome(bool openSharedFoldersFirst)
{
    if (m_busy) {
        co_return;
    }
    setBusy(true);
    // The page may be destroyed during a wait below. The guard clears m_busy on every way out,
    // exceptions included, but only if the page still exists.
    const QPointer<WelcomePageState> self(this);
    const auto release = qScopeGuard([self] {
        if (self) {
            self->setBusy(false);
        }
    });
    if (openSharedFoldersFirst) {
        if (m_services.openSharedFolders) {
            auto sharing = m_services.openSharedFolders();
            co_await sharing;
        } else if (m_services.navigator && m_services.snackBar) {
            auto sharing = openSharedFoldersPage(*m_services.container, *m_services.navigator,
                *m_services.snackBar, std::nullopt, nullptr, false, kWelcomeSharedFoldersTransition);
            co_await sharing;
        }
        // From here on members are read again, which is only valid while the page lives.
        if (!self) {
            co_return;
        }
    }
    if (!m_services.finish) {
        co_return;
    }
    try {
        // A local copy, because finish may close the page and destroy m_services while the
        // coroutine made from the callable, and the captures it uses, are still needed.
        const std::function<QCoro::Task<void>()> finish = m_services.finish;
        auto finishing = finish();
        co_await finishing;
    } catch (const std::exception&) {
        // The page stays shown: it says so, and "Get started" can be pressed again.
        reportActionFailure(
            { kLog, QStringLiteral("Finishing the welcome"), self ? m_services.snackBar : nullptr },
            std::current_exception());
    }
}

void WelcomePageState::chooseLanguage(const QString& tag)
{
    // A tag that names no known locale is ignored, and the language stays as it is.
    if (const std::optional<AppLocale> locale = appLocaleFromTag(tag)) {
        launch(chooseWelcomeLanguage(*locale), QStringLiteral("Choosing the language"));
    }
}

QCoro::Task<void> WelcomePageState::chooseWelcomeLanguage(AppLocale locale)
{
    ProviderContainer& container = *m_services.container;
    // Everything needed later is copied or looked up before the wait, so the code after it touches
    // no member and works even if the page is gone.
    LocaleChoiceApplier apply = m_services.applyLocale;
    if (!apply) {
        apply = localeChoiceApplier(container.read(persistenceProvider).store(), localeSettings());
    }
    const std::function<void()> rebuildTray = m_services.rebuildTray;
    try {
        auto choosing = container.read(settingsProvider).setLocale(locale, std::move(apply));
        co_await choosing;
    } catch (const std::exception& error) {
        kLog.warning(QStringLiteral("Could not change the language"), QString::fromUtf8(error.what()));
        // The tray keeps its menu when the switch failed, as there is no new language to show in
        // it.
        co_return;
    }
    if (rebuildTray) {
        try {
            rebuildTray();
        } catch (const std::exception&) {
            // The language is changed all the same.
        }
    }
}

QCoro::Task<bool> openWelcomePage(
    ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar)
{
    // The four empty entries are finish, openSharedFolders, applyLocale and rebuildTray. The
    // finish can only be set afterwards, since it has to point at this state.
    auto* state = new WelcomePageState({ &container, &navigator, &snackBar, {}, {}, {}, {} });
    const QPointer<WelcomePageState> shown(state);
    state->setFinish([shown]() -> QCoro::Task<void> {
        if (shown) {
            closeRoute(shown, true);
        }
        co_return;
    });
    auto opened = navigator.open(AppRoute::Kind::page, QStringLiteral("WelcomePage"), state);
    const std::optional<QVariant> result = co_await opened;
    // Finishing closes the route with true; a route that closes without a value counts as false.
    co_return result && result->toBool();
}

} // namespace wendaro
