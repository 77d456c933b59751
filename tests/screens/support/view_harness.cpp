/*
 * Runs the screens in a real QML window over a fresh store, so that tests can find items, click,
 * type and judge pictures. The constructor sets the language and theme first, then builds the
 * services and last the QML that reads them; the destructor goes the other way. Lookups walk the
 * object tree through visit: find takes one look, waitFor repeats it until the item has settled,
 * and click builds on waitFor. The text checks use find only to choose the frame they read within.
 */
#include "screens/support/view_harness.h"

#include "core/persistence/store_test_support.h"
#include "screens/common/screens_qml_module.h"
#include "screens/support/readable_texts.h"
#include "support/test_env.h"
#include "translations/locale_settings.h"
#include "translations/translation_provider.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QSet>
#include <QTest>

namespace wendaro::testing {

// Members are destroyed from last to first, so the QML root goes before its engine, and both go
// before the services' owner, the settings and the store.
struct ViewHarness::Parts {
    std::shared_ptr<PersistenceService> persistence;
    std::unique_ptr<SettingsNotifier> settings;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> owner;
    std::unique_ptr<QObject> root;
};

namespace {

// Loaded when the options have no makeRoot; kApplicationView is loaded when they do.
const QByteArray kHostView = R"(
import QtQuick
import QtQuick.Controls
import Wendaro.Screens

// As the shell's window shows the application view: a plain window whose view gives it the
// theme.
Window {
    visible: true
    color: App.theme.surface
    Item {
        id: view
        anchors.fill: parent
        WindowTheme { window: view.Window.window }
        BackgroundFill { anchors.fill: parent }
        RouteHost {}
        SnackBarHost {}
    }
}
)";

const QByteArray kApplicationView = R"(
import QtQuick
import QtQuick.Controls
import Wendaro.Screens

// A plain window, as the shell's: an application window would take the keys back itself when
// a dialog closes, which the shell's does not.
Window {
    visible: true
    color: App.theme.surface
    AppView { anchors.fill: parent }
}
)";

// Walks depth first. A visitor that returns true ends the walk below that object only; its
// siblings are still visited. Items are followed as visual children too, since a popup's items can
// have a QObject parent elsewhere, and the parent check keeps a child that is linked both ways
// from being visited twice here.
void visit(QObject* object, const std::function<bool(QObject*)>& visitor)
{
    if (!object || visitor(object))
        return;
    for (QObject* child : object->children())
        visit(child, visitor);
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        for (QQuickItem* child : item->childItems()) {
            if (child->parent() != object)
                visit(child, visitor);
        }
    }
}

// A popup fades in as a whole: what its items show is their own opacity times their frames'.
qreal shownOpacity(const QQuickItem* item)
{
    qreal opacity = 1;
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

} // namespace

int distinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    // Every third pixel both ways is enough to tell a drawn page from a blank one: 600x500 is read
    // at 200x167 points.
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}

ViewHarness::ViewHarness(Options options)
    : m_parts(std::make_unique<Parts>())
{
    // The style has to be chosen before the first controls are loaded, and holds for the whole
    // process, so a static does it once however many harnesses are made.
    static const bool styled = [] {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        return true;
    }();
    Q_UNUSED(styled);
    bool switched = false;
    // The tag and the flag are parameters, not captures: a coroutine copies its parameters into
    // its frame, while captures would vanish with the temporary lambda.
    [](QString tag, bool* done) -> QCoro::Task<void> {
        co_await localeSettings().setLocaleFromTag(tag);
        *done = true;
    }(options.localeTag, &switched);
    EXPECT_TRUE(spinUntil([&] { return switched; }));

    m_parts->persistence = std::make_shared<PersistenceService>(freshStore());
    // The theme is stored before the notifier and the theme model are built on this store, so that
    // what they first read is already the test's choice.
    EXPECT_FALSE(failureOf(
        m_parts->persistence->writeThemeMode(options.dark ? ThemePreference::dark : ThemePreference::light)));
    m_parts->settings = std::make_unique<SettingsNotifier>(m_parts->persistence);
    m_parts->owner = std::make_unique<QObject>();
    auto* theme = new ThemeModel(*m_parts->settings, std::nullopt, m_parts->owner.get());
    auto* translator = new TranslationProvider(localeSettings(), m_parts->owner.get());
    m_navigator = new AppNavigator(m_parts->owner.get());
    m_snackBar = new SnackBarService(m_parts->owner.get());
    QObject* root
        = options.makeRoot ? options.makeRoot(*m_navigator, *m_snackBar, m_parts->owner.get()) : nullptr;
    new AppServices({ theme, translator, root, nullptr, m_navigator, m_snackBar }, m_parts->owner.get());

    m_parts->engine = std::make_unique<QQmlEngine>();
    registerScreensQmlModule(*m_parts->engine);
    QQmlComponent component(m_parts->engine.get());
    component.setData(
        options.makeRoot ? kApplicationView : kHostView, QUrl(QStringLiteral("qrc:/tests/ViewHost.qml")));
    // create() returns null when the QML does not load, and the component then holds the reason.
    // m_window stays null in that case: find returns null and the text checks answer without a
    // picture, but window() must not be called.
    m_parts->root.reset(component.create());
    EXPECT_TRUE(m_parts->root) << component.errorString().toStdString();
    m_window = qobject_cast<QQuickWindow*>(m_parts->root.get());
    if (m_window) {
        m_window->resize(options.size);
        // Nothing is drawn before the window is exposed, so a grab taken earlier would be of no
        // use.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window));
    }
}

ViewHarness::~ViewHarness()
{
    // Routes are dismissed while their views still exist, and the events this queues get their
    // turn. Only then do the root, the engine and the services its bindings read go, in that
    // order.
    m_navigator->dismissAll();
    QCoreApplication::processEvents();
    m_parts->root.reset();
    m_parts->engine.reset();
    m_parts->owner.reset();
}

QQuickItem* ViewHarness::find(const QString& objectName) const
{
    QQuickItem* found = nullptr;
    // isVisible also counts hidden parents. Returning true skips only what lies under the match,
    // so when several visible items share the name, the last one visited is returned.
    visit(m_window ? m_window->contentItem() : nullptr, [&](QObject* object) {
        auto* item = qobject_cast<QQuickItem*>(object);
        if (item && item->objectName() == objectName && item->isVisible()) {
            found = item;
            return true;
        }
        return false;
    });
    return found;
}

QQuickItem* ViewHarness::waitFor(const QString& objectName) const
{
    QQuickItem* item = nullptr;
    QPointF last(-1, -1);
    int steady = 0;
    // Popups slide and fade in: the item is ready once it stays put for a few frames.
    spinUntil([&] {
        item = find(objectName);
        // An item that is missing, has no width or is still fading starts the count again.
        if (!item || item->width() <= 0 || shownOpacity(item) < 1) {
            steady = 0;
            return false;
        }
        const QPointF at = item->mapToScene(QPointF(0, 0));
        // The first round at a place counts zero, so the item must be seen at the same place in
        // four rounds in a row, 20 ms apart.
        steady = at == last ? steady + 1 : 0;
        last = at;
        QTest::qWait(20);
        return steady >= 3;
    });
    EXPECT_TRUE(item) << objectName.toStdString();
    return item;
}

void ViewHarness::waitUntilNoToolTipShows() const
{
    // The tooltips that controls attach share one, owned by the engine; declared ones sit
    // among the window's objects.
    const auto toolTipShows = [&] {
        // Both sources go into one list. A tooltip found twice does no harm, as a single visible
        // one decides.
        QList<QObject*> toolTips = m_parts->engine->findChildren<QObject*>();
        visit(m_window ? m_window->contentItem() : nullptr, [&](QObject* object) {
            toolTips.append(object);
            return false;
        });
        // The tooltip's C++ class is not public in Qt, so it is matched by class name. Its visible
        // property stays true until the closing fade ends.
        return std::any_of(toolTips.cbegin(), toolTips.cend(), [](const QObject* object) {
            return object->inherits("QQuickToolTip") && object->property("visible").toBool();
        });
    };
    EXPECT_TRUE(spinUntil([&] { return !toolTipShows(); })) << "a tooltip stays shown";
}

void ViewHarness::click(const QString& objectName)
{
    QQuickItem* item = waitFor(objectName);
    if (!item)
        return;
    // Taken only after waitFor, since an item that still slides would move away from under the
    // click.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
}

void ViewHarness::type(const QString& text)
{
    // Keys go to whatever has the focus in the window, so the field must be focused first.
    // toLatin1 gives 0 for a character outside Latin-1, so the text must stay within it.
    for (const QChar c : text)
        QTest::keyClick(m_window, c.toLatin1());
}

QStringList ViewHarness::unreadableTexts(const QImage& image, const QString& objectName) const
{
    if (!m_window)
        return { QStringLiteral("no window") };
    // The qualifier is needed because the member of the same name hides the free function.
    return testing::unreadableTexts(*m_window, image, readingScopeOf(*m_window, find(objectName)));
}

QStringList ViewHarness::missingTexts(const QString& objectName, const QStringList& wanted) const
{
    if (!m_window)
        return wanted;
    return testing::missingTexts(*m_window, readingScopeOf(*m_window, find(objectName)), wanted);
}

} // namespace wendaro::testing
