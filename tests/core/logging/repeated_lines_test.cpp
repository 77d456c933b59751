/*
 * Checks how a statement that logs too often is cut down to a burst of lines per period and one
 * closing line with the count of the rest. RepeatedLines is first driven directly with explicit
 * times. The same behaviour is then checked through NetworkLogNotifier and through Logger, where a
 * clock moved by hand decides when a period is over. The closing lines come from an explicit call
 * in most of these tests, and from a timer in one, which needs the event loop to run.
 */
#include "core/logging/logger.h"
#include "core/logging/network_log_notifier.h"
#include "core/persistence/store_test_support.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>

namespace wendaro {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;

// A clock the test moves by hand.
struct ManualClock {
    microseconds now { 1'000'000 };
    // The returned function reads now through this at the time of the call, so later changes to
    // now are seen. The clock must therefore stay in place and outlive whatever holds the
    // function.
    std::function<microseconds()> reader()
    {
        return [this] { return now; };
    }
};

// Keeps the order of the console. One element is one log record, which can itself contain a line
// break before its detail text.
QStringList consoleLinesWith(const testing::CapturedLog& console, const QString& part)
{
    QStringList found;
    for (const QString& line : console.lines()) {
        if (line.contains(part))
            found.append(line);
    }
    return found;
}

TEST(RepeatedLines, WritesTheFirstOfAPeriodThenOneLineWithTheirCount)
{
    // Ten lines arrive at 0 to 9 s. Numbers 0 to 2 fill the burst and 3 to 9 are held, so the
    // summary counts 7 and reads as the last of them, "refused 9", and 6 more.
    RepeatedLines lines({ .burst = 3, .period = seconds(60) });
    const microseconds start { 5'000'000 };
    // The texts differ on purpose: lines are grouped by the key given to admit, not by their
    // message.
    const auto line = [](int i) {
        LogRecord record;
        record.message = QStringLiteral("refused %1").arg(i);
        return record;
    };
    int written = 0;
    for (int i = 0; i < 10; ++i)
        written += lines.admit(QStringLiteral("a"), line(i), start + seconds(i)) ? 1 : 0;
    EXPECT_EQ(written, 3);
    // Another statement's lines are counted on their own.
    EXPECT_TRUE(lines.admit(QStringLiteral("b"), line(100), start + seconds(10)));
    // The period of "a" runs from its first line, not from its last, so it ends at 60 s.
    EXPECT_EQ(lines.nextSummaryAt(), start + seconds(60));

    // One second early nothing is handed out; the end of the period itself already counts as over.
    EXPECT_TRUE(lines.takeEnded(start + seconds(59)).isEmpty());
    const QList<RepeatedLines::Summary> ended = lines.takeEnded(start + seconds(60));
    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(ended.first().count, 7);
    EXPECT_EQ(ended.first().text(seconds(60)), QStringLiteral("refused 9 (and 6 more like it within 60 s)"));
    // "b" held nothing beyond its burst: its period ends without a line.
    EXPECT_FALSE(lines.nextSummaryAt().has_value());
    EXPECT_TRUE(lines.takeEnded(start + seconds(200)).isEmpty());

    // A new period begins with the next line.
    EXPECT_TRUE(lines.admit(QStringLiteral("a"), line(11), start + seconds(61)));
    // With a count of one there are no others to mention, so the text stays the plain message.
    const RepeatedLines::Summary single { line(12), 1 };
    EXPECT_EQ(single.text(seconds(60)), QStringLiteral("refused 12"));
}

TEST(NetworkLog, AStatementWritingTooOftenIsCollapsedOnTheConsoleAndInTheLog)
{
    testing::CapturedLog console;
    ManualClock clock;
    NetworkLogNotifier log({ .repeats = { .burst = 5, .period = seconds(60) }, .clock = clock.reader() });
    int notifications = 0;
    QObject context;
    log.watch(&context, [&](const QList<LogEntry>&) { ++notifications; });

    // The 40 lines span 4 s, well inside one period. Their addresses differ, so grouping cannot
    // rest on the whole text.
    for (int i = 0; i < 40; ++i) {
        log.addLog(QStringLiteral("[TCP] Rejected Files request from 10.0.0.%1: unpaired").arg(i));
        clock.now += microseconds(100'000);
    }
    log.addLog(QStringLiteral("[UDP] Announcement to 224.0.0.192:41288"));
    EXPECT_EQ(consoleLinesWith(console, QStringLiteral("Rejected Files request")).size(), 5);
    // Five rejected requests and the one announcement, which does not use up the same burst.
    EXPECT_EQ(log.state().size(), 6);
    EXPECT_EQ(notifications, 6);

    clock.now += seconds(60);
    log.writeEndedSummaries();
    const QStringList rejected = consoleLinesWith(console, QStringLiteral("Rejected Files request"));
    ASSERT_EQ(rejected.size(), 6);
    EXPECT_TRUE(
        rejected.last().endsWith(QStringLiteral("[Network] [TCP] Rejected Files request from 10.0.0.39: "
                                                "unpaired (and 34 more like it within 60 s)")));
    ASSERT_EQ(log.state().size(), 7);
    EXPECT_EQ(log.state().last().log,
        QStringLiteral(
            "[TCP] Rejected Files request from 10.0.0.39: unpaired (and 34 more like it within 60 s)"));

    // The next period writes its first lines again.
    log.addLog(QStringLiteral("[TCP] Rejected Files request from 10.0.0.1: unpaired"));
    EXPECT_EQ(log.state().size(), 8);
}

TEST(NetworkLog, TheCountIsWrittenByTheTimerWhenThePeriodEnds)
{
    testing::CapturedLog console;
    ManualClock clock;
    NetworkLogNotifier log(
        { .repeats = { .burst = 1, .period = std::chrono::milliseconds(200) }, .clock = clock.reader() });
    // The clock stands still, so the three lines fall in one period: one is written and two are
    // held.
    for (int i = 0; i < 3; ++i)
        log.addLog(QStringLiteral("[UDP] Announcement from 10.0.0.%1").arg(i));
    ASSERT_EQ(log.state().size(), 1);
    // No further line comes: the timer alone writes the count once the period is over.
    clock.now += seconds(1);
    QElapsedTimer waited;
    waited.start();
    // A Qt timer fires only while events are processed. The limit of 60 s real time makes a
    // missing summary fail the check below instead of hanging the run.
    while (log.state().size() < 2 && waited.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    ASSERT_EQ(log.state().size(), 2);
    EXPECT_TRUE(log.state().last().log.startsWith(
        QStringLiteral("[UDP] Announcement from 10.0.0.2 (and 1 more like it within ")));
}

TEST(NetworkLog, ALineBreakFromAPeerCannotStartALineOfItsOwn)
{
    testing::CapturedLog console;
    NetworkLogNotifier log;
    // The alias holds a line break followed by text shaped like a log record. It must come out as
    // a backslash and an n, both on the console and in the stored entry.
    const QString alias = QStringLiteral("Desk\n2026-01-01 00:00:00.000    [INFO] [Server] Server stopped.");
    log.addLog(QStringLiteral("[TCP] Received /HELLO from ") + alias + QStringLiteral(", 10.0.0.2:41288"));
    ASSERT_EQ(console.lines().size(), 1);
    EXPECT_FALSE(console.lines().first().contains(QLatin1Char('\n')));
    EXPECT_TRUE(console.lines().first().endsWith(
        QStringLiteral("[TCP] Received /HELLO from Desk\\n2026-01-01 00:00:00.000    [INFO] [Server] Server "
                       "stopped., 10.0.0.2:41288")));
    ASSERT_EQ(log.state().size(), 1);
    EXPECT_FALSE(log.state().first().log.contains(QLatin1Char('\n')));
}

TEST(Logger, AStatementWritingTooOftenIsCollapsed)
{
    testing::CapturedLog console;
    ManualClock clock;
    // This rule applies to loggers throughout the process, not just to the one made below.
    setRepeatedLinesRule({ .burst = 2, .period = seconds(60) }, clock.reader());
    const Logger server(QStringLiteral("Server"));
    for (int i = 0; i < 5; ++i)
        server.warning(QStringLiteral("Connection failed"), QStringLiteral("handshake %1").arg(i));
    server.warning(QStringLiteral("Another failure"));
    EXPECT_EQ(consoleLinesWith(console, QStringLiteral("Connection failed")).size(), 2);
    EXPECT_EQ(consoleLinesWith(console, QStringLiteral("Another failure")).size(), 1);

    clock.now += seconds(60);
    writeEndedLogSummaries();
    const QStringList failed = consoleLinesWith(console, QStringLiteral("Connection failed"));
    ASSERT_EQ(failed.size(), 3);
    // Two of five were written and three held. The count goes after the message, and the detail
    // below it is that of the last held call, "handshake 4".
    EXPECT_TRUE(failed.last().contains(QStringLiteral(
        "[WARNING] [Server] Connection failed (and 2 more like it within 60 s)\nhandshake 4")));
    // The reader points at the local clock, which ends with this test, so the rule is set anew for
    // whatever logs next.
    setRepeatedLinesRule({});
}

} // namespace
} // namespace wendaro
