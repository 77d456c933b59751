/*
 * Tells apart two signs of a session's end: a request to commit data asks only for a checkpoint,
 * while a Quit event sent to the application announces the ending. Both are raised by hand on the
 * running QGuiApplication, which the tests need, and counted through the watcher's signals.
 */
#include "core/lifecycle/session_end_watcher.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>

namespace wendaro {
namespace {

// The session manager object cannot be made outside Qt; the watcher never looks at it.
QSessionManager& unusedSessionManager()
{
    alignas(QSessionManager) static std::byte storage[sizeof(QSessionManager)] {};
    return *reinterpret_cast<QSessionManager*>(storage);
}

TEST(SessionEndWatcher, CommitDataIsACheckpointAndOnlyTheSessionsEndQuits)
{
    SessionEndWatcher watcher;
    int checkpoints = 0;
    int endings = 0;
    QObject::connect(&watcher, &SessionEndWatcher::checkpointRequested, [&] { ++checkpoints; });
    QObject::connect(&watcher, &SessionEndWatcher::sessionEnding, [&] { ++endings; });

    Q_EMIT qGuiApp->commitDataRequest(unusedSessionManager());
    // The counts are read without spinning the event loop, so the watcher has to emit within the
    // request itself.
    EXPECT_EQ(checkpoints, 1);
    EXPECT_EQ(endings, 0);

    QEvent quit(QEvent::Quit);
    EXPECT_TRUE(QCoreApplication::sendEvent(QCoreApplication::instance(), &quit))
        << "the application's own quit takes over";
    EXPECT_EQ(endings, 1);
    EXPECT_EQ(checkpoints, 1);
}

TEST(SessionEndWatcher, OtherObjectsQuitEventsAreLeftAlone)
{
    SessionEndWatcher watcher;
    int endings = 0;
    QObject::connect(&watcher, &SessionEndWatcher::sessionEnding, [&] { ++endings; });
    QObject other;
    QEvent quit(QEvent::Quit);
    // The same event type with another receiver: it is the receiver, not the type alone, that
    // makes it the session's end.
    QCoreApplication::sendEvent(&other, &quit);
    EXPECT_EQ(endings, 0);
}

} // namespace
} // namespace wendaro
