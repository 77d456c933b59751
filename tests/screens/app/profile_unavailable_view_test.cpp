/*
 * Shows the window that appears when the profile lock cannot be had, and checks its texts, the
 * ways to leave it and its looks. ShownFailure starts showProfileUnavailable as a task on its own
 * engine and window; the task stays suspended until the person quits, and then sets m_ended. A
 * test waits for ready(), reads or clicks items found by name, and waits for ended(). The second
 * test takes pictures and runs only on an X server with a folder given for them.
 */
#include "core/persistence/store_test_support.h"
#include "screens/app/home_shell_fixture.h"
#include "screens/app/profile_unavailable_view.h"
#include "screens/support/readable_texts.h"
#include "screens/support/view_harness.h"
#include "support/test_env.h"
#include "translations/locale_settings.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// Searches depth first through childItems(), the visual tree, which need not match the QObject
// tree that findChild follows. The starting item itself is not compared, and null means that no
// descendant has the name.
QQuickItem* itemNamed(QQuickItem* item, const QString& name)
{
    for (QQuickItem* child : item->childItems()) {
        if (child->objectName() == name) {
            return child;
        }
        if (QQuickItem* found = itemNamed(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// The shell's engine and window, and the failure shown in them until it is quit.
class ShownFailure {
public:
    ShownFailure(const QString& preferencesPath, ProfileLockError::Reason reason)
        : m_failure(preferencesPath, QStringLiteral("a test"), reason)
    {
        // Both callbacks capture this, so the object must stay where it was built for as long as
        // the task runs.
        const ShellHost host { [this] { return &m_engine; }, [this] { return &m_window; } };
        // The lambda captures nothing and takes all it needs as parameters, because run is gone
        // when the constructor returns while the coroutine is still suspended. Parameters are kept
        // in the coroutine's frame; captures would be lost with the lambda.
        auto run = [](ShellHost shell, ProfileLockError failure, bool* ended) -> QCoro::Task<void> {
            co_await showProfileUnavailable(shell, failure);
            *ended = true;
        };
        m_task.emplace(run(host, m_failure, &m_ended));
    }
    // A test that stopped early leaves the window waiting. It is quit here and the loop runs until
    // the task has ended, because the task still uses the engine and window and writes to m_ended.
    // If the view was never made there is no state to quit, and only the wait remains.
    ~ShownFailure()
    {
        if (!m_ended) {
            if (auto* state = qobject_cast<ProfileUnavailableState*>(stateObject())) {
                state->quit();
            }
            spinUntil([this] { return m_ended; });
        }
    }

    QQuickWindow& window() { return m_window; }
    const ProfileLockError& failure() const { return m_failure; }
    bool ended() const { return m_ended; }

    QQuickItem* item(const char* name)
    {
        return itemNamed(m_window.contentItem(), QString::fromLatin1(name));
    }
    // Visible is not enough: the button must also have a width, which shows that it was laid out.
    // The click in the test below aims at its centre and would miss a button of no size.
    bool ready()
    {
        QQuickItem* quit = item("profileUnavailableQuit");
        return m_window.isVisible() && quit && quit->width() > 0;
    }
    // A missing item gives an empty string, so a comparison fails with a message instead of
    // following a null pointer.
    QString text(const char* name)
    {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    QObject* stateObject()
    {
        QQuickItem* view = item("profileUnavailableView");
        return view ? view->property("failure").value<QObject*>() : nullptr;
    }

private:
    // Members are destroyed from the last to the first: the task goes before everything it refers
    // to, and the window goes while the engine still exists.
    QQmlEngine m_engine;
    QQuickWindow m_window;
    ProfileLockError m_failure;
    bool m_ended = false;
    std::optional<QCoro::Task<void>> m_task;
};

// Writes the language and theme as stored preferences before any window exists, so that the window
// has to read them from the profile. With "ar" and true, locale is "ar" and theme_mode is "dark".
// The file closes on return, so its content is complete when the path is used.
QString profileWith(const QString& tag, bool dark)
{
    const QString path = freshFolder() + QStringLiteral("/preferences.json");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(
        R"({"locale":{"kind":"string","value":"%1"},"theme_mode":{"kind":"string","value":"%2"}})")
                   .arg(tag, QLatin1String(dark ? "dark" : "light"))
                   .toUtf8());
    return path;
}

// How the person quits: its button, Escape or closing the window.
enum class Quit { button, escape, close };

TEST(ProfileUnavailableView, SaysWhyAndNamesTheLockFileUntilThePersonQuits)
{
    const BackToEnglish english;
    // A null message skips the text check: the third case repeats the reason of the second and is
    // there for the closing of the window.
    const struct {
        const char* name;
        ProfileLockError::Reason reason;
        const char* message;
        Quit quit;
    } cases[] = {
        { "held", ProfileLockError::Reason::held,
            "Another program holds your Wendaro profile and did not open its window. Close that program, "
            "then "
            "start Wendaro again.",
            Quit::button },
        { "unusable", ProfileLockError::Reason::unusable,
            "Your Wendaro profile cannot be locked for this program. Check that its folder can be written "
            "to, "
            "then start Wendaro again.",
            Quit::escape },
        { "unusable, closed", ProfileLockError::Reason::unusable, nullptr, Quit::close },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder "absent" is never made by the test, so finding it later would mean that
        // showing the failure had written something.
        const QString preferences = freshFolder() + QStringLiteral("/absent/preferences.json");
        ShownFailure shown(preferences, c.reason);
        ASSERT_TRUE(spinUntil([&] { return shown.ready(); }));
        EXPECT_EQ(shown.text("profileUnavailableTitle"), QStringLiteral("Wendaro cannot start"));
        if (c.message) {
            EXPECT_EQ(shown.text("profileUnavailableMessage"), QString::fromUtf8(c.message));
        }
        // U+2066 and U+2069 isolate the path as left-to-right text, so that its slashes and dots
        // keep their order inside a right-to-left sentence too.
        EXPECT_EQ(shown.text("profileUnavailableLockFile"),
            QStringLiteral("Lock file: \u2066") + preferences + QStringLiteral(".lock\u2069"));
        // Nothing was written for the profile that could not be had.
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(preferences).absolutePath()));
        // The condition is never true, so this just runs the event loop for 100 ms, time enough
        // for a window that ends by itself to be noticed. Its result says nothing and is not
        // checked.
        spinUntil([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_FALSE(shown.ended()) << "it waits for the person";
        switch (c.quit) {
        case Quit::button: {
            QQuickItem* quit = shown.item("profileUnavailableQuit");
            // The click is given in window coordinates, so the button's centre is mapped out of
            // the item's own.
            const QPointF centre = quit->mapToScene(QPointF(quit->width() / 2, quit->height() / 2));
            QTest::mouseClick(&shown.window(), Qt::LeftButton, {}, centre.toPoint());
            break;
        }
        case Quit::escape:
            QTest::keyClick(&shown.window(), Qt::Key_Escape);
            break;
        case Quit::close:
            shown.window().close();
            break;
        }
        // All three ways must end the task, not merely hide the window.
        ASSERT_TRUE(spinUntil([&] { return shown.ended(); }));
        EXPECT_FALSE(shown.window().isVisible());
    }
}

// On a real X server only (tests/shell/profile_unavailable_screenshots_test.sh): the pictures
// go to the folder the script names.
TEST(ProfileUnavailableScreenshots, ReadsInBothThemesAndDirections)
{
    const QString folder = qEnvironmentVariable("WENDARO_SCREENSHOT_DIR");
    // Skipped rather than failed, so that an ordinary run on another platform is not affected.
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs WENDARO_SCREENSHOT_DIR and an X server";
    QDir().mkpath(folder);
    const BackToEnglish english;
    for (const bool dark : { false, true }) {
        for (const char* tag : { "en", "ar" }) {
            for (const auto reason : { ProfileLockError::Reason::held, ProfileLockError::Reason::unusable }) {
                // Two themes, two languages and two reasons give eight pictures, each with a name
                // of its own such as profile_held_dark_ar.png.
                const QString name
                    = QStringLiteral("profile_%1_%2_%3.png")
                          .arg(QLatin1String(reason == ProfileLockError::Reason::held ? "held" : "unusable"),
                              QLatin1String(dark ? "dark" : "light"), QLatin1String(tag));
                SCOPED_TRACE(name.toStdString());
                ShownFailure shown(profileWith(QString::fromLatin1(tag), dark), reason);
                ASSERT_TRUE(spinUntil([&] { return shown.ready(); }));
                // ready() tells only that the window is visible and the button has a size; the
                // pause leaves time for drawing before the picture is taken.
                QTest::qWait(200);
                const QImage image = shown.window().grabWindow();
                ASSERT_FALSE(image.isNull());
                // A window that drew only its background would have very few colours.
                EXPECT_GT(distinctColours(image), 20);
                EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name));
                // Every text of the window, the button's label included, as a person reads it.
                const QStringList unreadable
                    = unreadableTexts(shown.window(), image, shown.window().contentItem());
                EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();
                EXPECT_TRUE(missingTexts(shown.window(), shown.window().contentItem(),
                    { shown.text("profileUnavailableTitle"), shown.text("profileUnavailableMessage"),
                        shown.text("profileUnavailableLockFile") })
                                .isEmpty());
                // The Arabic title also proves that the language came from the preferences file,
                // although the profile itself could not be locked.
                const QString expectedTitle = QLatin1String(tag) == QLatin1String("ar")
                    ? QStringLiteral("لا يمكن تشغيل Wendaro")
                    : QStringLiteral("Wendaro cannot start");
                EXPECT_EQ(shown.text("profileUnavailableTitle"), expectedTitle);
            }
        }
    }
}

} // namespace
} // namespace wendaro
