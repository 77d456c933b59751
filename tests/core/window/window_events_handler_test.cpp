#include "core/async/completion_signal.h"
#include "core/async/file_work.h"
#include "core/persistence/store_test_support.h"
#include "core/window/window_events_handler.h"
#include "support/busy_machine.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace wendaro {
namespace {

using testing::CapturedLog;
using testing::freshStore;
using testing::spinUntil;

QCoro::Task<void> nothingToDo()
{
    co_return;
}

// The steps of ending as a test plays them: the exit announcement and the pending writes run
// what the test gives (nothing by default), the announcements are counted and every end of
// the process is noted. The tasks come from free functions, never from this object's own
// frames, so that a clean-up the sequence abandoned may outlive the steps.
class ScriptedQuitSteps final : public QuitSteps {
public:
    QCoro::Task<void> removeTray() override { return nothingToDo(); }
    QCoro::Task<void> sendExitAnnouncement() override
    {
        ++exitAnnouncements;
        return announce ? announce() : nothingToDo();
    }
    QCoro::Task<void> stopServer() override
    {
        ++serverStops;
        return serverStop ? serverStop() : nothingToDo();
    }
    QCoro::Task<void> finishWrites() override { return writes ? writes() : nothingToDo(); }
    void endProcess(int code) override { exitCodes.append(code); }

    std::function<QCoro::Task<void>()> announce;
    std::function<QCoro::Task<void>()> serverStop;
    int serverStops = 0;
    std::function<QCoro::Task<void>()> writes;
    int exitAnnouncements = 0;
    QList<int> exitCodes;
};

class WindowEventsHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.setGeometry(QRect(40, 40, 820, 680));
        window.show();
        ASSERT_TRUE(spinUntil([&] { return window.isExposed(); }));
        quit = std::make_unique<QuitSequence>(QPointer<QWindow>(&window), steps);
        WindowEventsHandler::Options options;
        options.closeToTray = [this] { return closeToTray; };
        options.trayAvailable = [this] { return trayAvailable; };
        handler = std::make_unique<WindowEventsHandler>(
            window, std::make_shared<WindowDimensionsService>(persistence), *quit, std::move(options));
        handler->setPreventClose(true);
        // The set-up's own geometry events are not what the tests look at.
        spinUntil([&] { return !handler->isSavePending(); });
        ASSERT_FALSE(testing::failureOf(persistence->store().remove(QStringLiteral("window_dimensions"))));
    }

    std::optional<QString> storedFrame() const
    {
        return persistence->store().readString(QStringLiteral("window_dimensions"));
    }

    void requestClose()
    {
        QCloseEvent close;
        QCoreApplication::sendEvent(&window, &close);
    }

    std::shared_ptr<PersistenceService> persistence = std::make_shared<PersistenceService>(freshStore());
    QWindow window;
    ScriptedQuitSteps steps;
    std::unique_ptr<QuitSequence> quit;
    std::unique_ptr<WindowEventsHandler> handler;
    bool closeToTray = true;
    bool trayAvailable = true;
    int& exitAnnouncements = steps.exitAnnouncements;
    QList<int>& exitCodes = steps.exitCodes;
};

TEST_F(WindowEventsHandlerTest, SavesTheFrameOnce300msAfterTheLastResize)
{
    // Only lower bounds on time: a loaded machine may delay the save, not advance it.
    QElapsedTimer sinceLast;
    for (int step = 0; step < 10; ++step) {
        window.resize(600 + step * 10, 600);
        sinceLast.start();
        QCoreApplication::processEvents();
        if (sinceLast.elapsed() < 250) {
            EXPECT_EQ(storedFrame(), std::nullopt) << "saved early, at step " << step;
        }
    }
    ASSERT_TRUE(spinUntil([&] { return storedFrame().has_value(); }, std::chrono::seconds(5)));
    EXPECT_GE(sinceLast.elapsed(), 280); // a coarse Qt timer may fire up to 5% early
    const StoredWindowDimensions saved = readWindowDimensions(*persistence);
    EXPECT_EQ(saved.size, QSizeF(690, 600));
}

TEST_F(WindowEventsHandlerTest, CloseWithCloseToTrayHidesAndSavesTheFrame)
{
    requestClose();
    ASSERT_TRUE(spinUntil([&] { return storedFrame().has_value(); }));
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(exitCodes.isEmpty());
    EXPECT_EQ(exitAnnouncements, 0);
    EXPECT_FALSE(quit->isExiting());
}

TEST_F(WindowEventsHandlerTest, AHandlerGoneWhileTheCloseSavesActsNoMore)
{
    trayAvailable = false;
    requestClose();
    handler.reset();
    ASSERT_TRUE(spinUntil([&] { return storedFrame().has_value(); }));
    spinUntil([] { return false; }, WindowEventsHandler::kCloseSaveLimit * 2);
    EXPECT_FALSE(window.windowStates().testFlag(Qt::WindowMinimized));
}

TEST_F(WindowEventsHandlerTest, CloseWithoutATrayMinimisesInsteadOfHiding)
{
    trayAvailable = false;
    CapturedLog log;
    requestClose();
    ASSERT_TRUE(spinUntil([&] { return storedFrame().has_value(); }));
    spinUntil([&] { return window.windowStates().testFlag(Qt::WindowMinimized); }, std::chrono::seconds(1));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.windowStates().testFlag(Qt::WindowMinimized));
    EXPECT_TRUE(log.text().contains(QStringLiteral("No system tray"))) << log.text().toStdString();
    EXPECT_TRUE(exitCodes.isEmpty());
}

TEST_F(WindowEventsHandlerTest, CloseWithoutCloseToTrayQuitsThroughTheCleanupOnce)
{
    closeToTray = false;
    requestClose();
    requestClose();
    ASSERT_TRUE(spinUntil([&] { return !exitCodes.isEmpty(); }));
    spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(exitAnnouncements, 1);
    EXPECT_EQ(exitCodes, QList<int> { 0 });
    EXPECT_TRUE(storedFrame().has_value());
}

QCoro::Task<void> stallUntil(CompletionSignal ends, bool* ended)
{
    co_await ends;
    *ended = true;
}

TEST(QuitSequence, GivesUpOnAStalledCleanupAfter400ms)
{
    ScriptedQuitSteps steps;
    QList<int>& exitCodes = steps.exitCodes;
    CompletionSignal stallEnds;
    bool lateCleanupEnded = false;
    // Not a capturing coroutine: the closure goes with the steps while the frame runs on.
    steps.announce = [stallEnds, ended = &lateCleanupEnded] { return stallUntil(stallEnds, ended); };
    {
        QuitSequence quit(nullptr, steps);
        CapturedLog log;
        quit.exitApplication();
        quit.exitApplication();
        // Only a stall that never ends would keep the process from ending.
        ASSERT_TRUE(spinUntil([&] { return !exitCodes.isEmpty(); }, std::chrono::seconds(60)));
        EXPECT_EQ(exitCodes, QList<int> { 0 });
        EXPECT_TRUE(log.text().contains(QStringLiteral("Exit cleanup did not complete")));
    }
    // The abandoned clean-up still runs to its end, after its sequence is gone, and its
    // late answer ends nothing a second time.
    stallEnds.complete();
    ASSERT_TRUE(spinUntil([&] { return lateCleanupEnded; }));
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(exitCodes, QList<int> { 0 });
}

// The server's stop ends the uploads it receives and removes their temporary files: the
// process waits for it past the clean-up's limit, but not for ever.
TEST(QuitSequence, WaitsForTheServerToStopUpToItsLimit)
{
    ScriptedQuitSteps steps;
    QList<int>& exitCodes = steps.exitCodes;
    CompletionSignal stopped;
    steps.serverStop = [stopped]() -> QCoro::Task<void> { co_await stopped; };
    {
        QuitSequence quit(nullptr, steps);
        QElapsedTimer clock;
        clock.start();
        quit.exitApplication();
        spinUntil([] { return false; }, std::chrono::milliseconds(500)); // past the clean-up limit
        EXPECT_EQ(steps.serverStops, 1);
        // Unless a busy machine held this process past the stop's own limit meanwhile.
        if (clock.elapsed() < QuitSequence::kServerStopLimit.count())
            EXPECT_TRUE(exitCodes.isEmpty());
        stopped.complete();
        ASSERT_TRUE(spinUntil([&] { return !exitCodes.isEmpty(); }));
        EXPECT_EQ(exitCodes, QList<int> { 0 });
    }

    // A stop and writes that never end keep the process no longer than the quit's one bound.
    exitCodes.clear();
    CompletionSignal neverStops;
    bool lateStopEnded = false;
    steps.serverStop = [neverStops, ended = &lateStopEnded] { return stallUntil(neverStops, ended); };
    CompletionSignal diskAnswers;
    bool lateWritesEnded = false;
    steps.writes = [diskAnswers, ended = &lateWritesEnded] { return stallUntil(diskAnswers, ended); };
    {
        QuitSequence quit(nullptr, steps);
        CapturedLog log;
        QElapsedTimer clock;
        clock.start();
        quit.exitApplication();
        ASSERT_TRUE(spinUntil([&] { return !exitCodes.isEmpty(); }, std::chrono::seconds(60)));
        // One second more, stretched on a busy machine: a second wait of the bound takes three.
        EXPECT_LT(clock.elapsed(),
            (QuitSequence::kQuitLimit + testing::stretchedForLoad(std::chrono::seconds(1))).count());
        EXPECT_EQ(exitCodes, QList<int> { 0 });
        EXPECT_TRUE(log.text().contains(QStringLiteral("Stopping the server did not complete")))
            << log.text().toStdString();
    }
    neverStops.complete();
    diskAnswers.complete();
    ASSERT_TRUE(spinUntil([&] { return lateStopEnded && lateWritesEnded; }));
}

TEST(QuitSequence, EndsOnlyOncePendingWritesHaveFinished)
{
    ScriptedQuitSteps steps;
    QList<int>& exitCodes = steps.exitCodes;
    CompletionSignal writesDone;
    steps.writes = [writesDone]() -> QCoro::Task<void> { co_await writesDone; };
    QuitSequence quit(nullptr, steps);
    quit.exitApplication();
    spinUntil([] { return false; }, std::chrono::milliseconds(600)); // past the clean-up limit
    EXPECT_TRUE(exitCodes.isEmpty());
    writesDone.complete();
    ASSERT_TRUE(spinUntil([&] { return !exitCodes.isEmpty(); }));
    EXPECT_EQ(exitCodes, QList<int> { 0 });
}

TEST(QuitSequence, EndsWhenPendingWritesHangPastTheirLimit)
{
    ScriptedQuitSteps steps;
    QList<int>& exitCodes = steps.exitCodes;
    CompletionSignal diskAnswers;
    bool lateWritesEnded = false;
    steps.writes = [diskAnswers, ended = &lateWritesEnded] { return stallUntil(diskAnswers, ended); };
    {
        QuitSequence quit(nullptr, steps);
        CapturedLog log;
        quit.exitApplication();
        ASSERT_TRUE(spinUntil([&] { return !exitCodes.isEmpty(); }, std::chrono::seconds(60)));
        EXPECT_EQ(exitCodes, QList<int> { 0 });
        EXPECT_TRUE(log.text().contains(QStringLiteral("Pending writes did not complete")))
            << log.text().toStdString();
    }
    diskAnswers.complete();
    ASSERT_TRUE(spinUntil([&] { return lateWritesEnded; }));
    EXPECT_EQ(exitCodes, QList<int> { 0 });
}

TEST(QuitSequence, HoldsOneBoundForTheWholeQuitTheFileWorkAfterItIncluded)
{
    ScriptedQuitSteps steps;
    QList<int>& exitCodes = steps.exitCodes;
    CompletionSignal diskAnswers;
    bool lateWritesEnded = false;
    steps.writes = [diskAnswers, ended = &lateWritesEnded] { return stallUntil(diskAnswers, ended); };
    std::optional<testing::HeldFileWrites> held(std::in_place);
    // A write the event loop no longer waits for, held like the preferences' own.
    runFileWork([] {});
    QuitSequence quit(nullptr, steps);
    QElapsedTimer clock;
    clock.start();
    quit.exitApplication();
    ASSERT_TRUE(spinUntil([&] { return !exitCodes.isEmpty(); }, std::chrono::seconds(60)));
    // What the process waits for after its event loop has only what is left of the bound.
    EXPECT_FALSE(waitForFileWork(quit.endBy()));
    const qint64 whole = clock.elapsed();
    EXPECT_GE(whole, QuitSequence::kQuitLimit.count() - 50);
    EXPECT_LT(whole, (QuitSequence::kQuitLimit + testing::stretchedForLoad(std::chrono::seconds(1))).count());
    held.reset();
    waitForFileWork();
    diskAnswers.complete();
    ASSERT_TRUE(spinUntil([&] { return lateWritesEnded; }));
}

} // namespace
} // namespace wendaro
