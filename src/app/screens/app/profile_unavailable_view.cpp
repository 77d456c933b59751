/*
 * Runs the window of a start without a profile as one coroutine, from loading the view to
 * quitting. It reads a snapshot of the preferences, applies the stored language, builds the state
 * the view binds to and then waits for quitRequested. Both ProfileUnavailableState::quit() and the
 * closing of the window end in that signal, after which the window is hidden and the view deleted.
 */
#include "screens/app/profile_unavailable_view.h"

#include "core/persistence/persistence_service.h"
#include "core/providers/provider_container.h"
#include "core/settings/settings_notifier.h"
#include "core/window/window_actions.h"
#include "screens/app/app_services.h"
#include "screens/app/theme_model.h"
#include "screens/common/screens_qml_module.h"
#include "translations/locale_settings.h"
#include "translations/locale_startup.h"
#include "translations/translation_provider.h"

#include <memory>
#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace wendaro {

namespace {

const QUrl kViewUrl(QStringLiteral("qrc:/qt/qml/Wendaro/Screens/ProfileUnavailableView.qml"));
constexpr QSize kWindowSize(640, 440);

// What the profile holds as it stands, read without changing anything on disk; a file that
// cannot be read gives the defaults.
std::shared_ptr<PersistenceService> readOnlyProfile(const QString& preferencesPath)
{
    try {
        return std::make_shared<PersistenceService>(PreferencesStore::snapshot(preferencesPath));
    } catch (const std::exception&) {
        return std::make_shared<PersistenceService>(PreferencesStore::snapshot(QString()));
    }
}

} // namespace

ProfileUnavailableState::ProfileUnavailableState(bool held, QString lockFile, QObject* parent)
    : QObject(parent)
    , m_held(held)
    , m_lockFile(std::move(lockFile))
{
}

void ProfileUnavailableState::quit()
{
    Q_EMIT quitRequested();
}

QCoro::Task<void> showProfileUnavailable(ShellHost host, ProfileLockError failure)
{
    const std::shared_ptr<PersistenceService> profile = readOnlyProfile(failure.preferencesPath());
    // Comes before the theme and the title, since ThemeModel builds with the current locale and
    // the title is translated text.
    co_await applyStoredLocale(profile->store(), localeSettings());
    ProviderContainer container({ persistenceProvider.overrideWithValue(profile) });

    QQmlEngine* engine = host.engine();
    QQuickWindow* window = host.window();
    registerScreensQmlModule(*engine);
    // Everything the view reads goes with it.
    QObject owner;
    auto* translator = new TranslationProvider(localeSettings(), &owner);
    // The theme model keeps a reference to the settings notifier; the owner is declared after the
    // container, so it is destroyed first and takes the model with it.
    auto* theme = new ThemeModel(container.read(settingsProvider), std::nullopt, &owner);
    auto* state = new ProfileUnavailableState(
        failure.reason() == ProfileLockError::Reason::held, failure.lockFile(), &owner);
    new AppServices({ theme, translator, nullptr, state, nullptr, nullptr }, &owner);

    QQmlComponent component(engine, kViewUrl);
    window->setTitle(currentTranslations()->appName());
    window->setColor(theme->surface());
    window->resize(kWindowSize);
    QQuickItem* content = window->contentItem();
    // The created item belongs to this function, as setParentItem below gives it only a visual
    // parent. The QPointer turns null if something else deletes it first.
    const QPointer<QQuickItem> view = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
        { { QStringLiteral("width"), content->width() }, { QStringLiteral("height"), content->height() } }));
    if (view) {
        view->setParentItem(content);
        const auto fitView = [view, content] { view->setSize(content->size()); };
        QObject::connect(content, &QQuickItem::widthChanged, view, fitView);
        QObject::connect(content, &QQuickItem::heightChanged, view, fitView);
        fitView();
        view->forceActiveFocus();
    }
    showAppWindow(*window);
    // Closing the window is a way to quit: the program does not end with its last window.
    QObject::connect(window, &QWindow::visibleChanged, state, [state](bool visible) {
        if (!visible) {
            state->quit();
        }
    });
    // With no view there is nothing to wait on, so the function goes straight on to hide the
    // window and complete.
    if (view) {
        auto quitting = qCoro(state, &ProfileUnavailableState::quitRequested);
        co_await quitting;
    }
    window->hide();
    // Deleted while the owner still lives, so the view goes before the state, theme and
    // translator.
    delete view.data();
}

} // namespace wendaro
