/*
 * Feeds lines to a NetworkLogNotifier and compares what arrives in its state, at its watcher and
 * on the captured console. The other tests take a LogEntry to JSON and text and back, format times
 * for given locales, and build the bracketed lines for display and copying. Times are built as
 * local or UTC on purpose, since the JSON form is written in UTC and the display form in local
 * time.
 */
#include "core/logging/log_entry_line.h"
#include "core/logging/log_time_format.h"
#include "core/logging/network_log_notifier.h"
#include "core/persistence/store_test_support.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

TEST(NetworkLog, KeepsTheFirst300EntriesWhileEveryLineReachesTheConsole)
{
    testing::CapturedLog console;
    ProviderContainer container;
    // Two reads must yield the same notifier, or one reader would miss what another had logged.
    EXPECT_EQ(&container.read(networkLogProvider), &container.read(networkLogProvider));
    // Every line passes: this is about the length of the log, not about repeats.
    NetworkLogNotifier log({ .repeats = { .burst = 1000 }, .clock = {} });
    int notifications = 0;
    QObject context;
    log.watch(&context, [&](const QList<LogEntry>&) { ++notifications; });

    // i runs from 0 to 300, one line more than the log holds, so "request 300" reaches the console
    // but not the state.
    for (int i = 0; i < 301; ++i) {
        log.addLog(QStringLiteral("[TCP] request %1").arg(i));
    }
    ASSERT_EQ(log.state().size(), 300);
    EXPECT_EQ(log.state().first().log, QStringLiteral("[TCP] request 0"));
    EXPECT_EQ(log.state().last().log, QStringLiteral("[TCP] request 299"));
    // The 301st left the full log as it was, so nobody was told of it.
    EXPECT_EQ(notifications, 300);
    ASSERT_EQ(console.lines().size(), 301);
    EXPECT_TRUE(console.lines().last().endsWith(QStringLiteral("    [INFO] [Network] [TCP] request 300")));

    // Clearing must also make room again: a log that still counted as full would drop the next
    // line.
    log.clearLog();
    EXPECT_TRUE(log.state().isEmpty());
    log.addLog(QStringLiteral("[UDP] announcement"));
    ASSERT_EQ(log.state().size(), 1);
    EXPECT_EQ(log.state().first().log, QStringLiteral("[UDP] announcement"));
    // The entry is stamped with the current time; five seconds of slack cover a slow run.
    EXPECT_LE(qAbs(log.state().first().timestamp.secsTo(QDateTime::currentDateTime())), 5);
}

TEST(NetworkLog, LogEntryHasTheRecordForms)
{
    const LogEntry entry { QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC),
        QStringLiteral("[mDNS] found") };
    EXPECT_EQ(toJsonText(entry), R"({"timestamp":"2025-03-01T09:30:00.000Z","log":"[mDNS] found"})");
    EXPECT_EQ(
        toText(entry), QStringLiteral("LogEntry(timestamp: 2025-03-01 09:30:00.000Z, log: [mDNS] found)"));
    EXPECT_EQ(fromJsonText<LogEntry>(toJsonText(entry)), entry);
}

TEST(NetworkLog, TimesShowAsTwentyFourHourClockInTheLocalesPattern)
{
    const QDateTime morning(QDate(2025, 3, 1), QTime(9, 5, 3), Qt::LocalTime);
    const QDateTime evening(QDate(2025, 3, 1), QTime(17, 45, 0), Qt::LocalTime);
    // American English writes times on a 12-hour clock; the log does not.
    const LogTimeFormat english(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(english.format(morning), QStringLiteral("09:05:03"));
    EXPECT_EQ(english.format(evening), QStringLiteral("17:45:00"));
    EXPECT_EQ(english.format(evening.toUTC()), QStringLiteral("17:45:00")); // shown in local time
    const LogTimeFormat finnish(QLocale(QLocale::Finnish, QLocale::Finland));
    EXPECT_EQ(finnish.pattern(), QStringLiteral("HH.mm.ss"));
}

TEST(NetworkLog, DisplayLineAndCopyTextPrefixTheTimeInBrackets)
{
    // logEntryLine and networkLogText are given no locale here, so the process-wide default is
    // fixed first to get colons between the parts of the time.
    QLocale::setDefault(QLocale(QLocale::English));
    const QList<LogEntry> entries {
        { QDateTime(QDate(2025, 3, 1), QTime(9, 5, 3), Qt::LocalTime),
            QStringLiteral("[TCP] GET /zelcor/remote/info") },
        { QDateTime(QDate(2025, 3, 1), QTime(21, 0, 59), Qt::LocalTime), QStringLiteral("[Scan] done") },
    };
    const LogLineText line = logEntryLine(entries.first());
    EXPECT_EQ(line.prefix, QStringLiteral("[09:05:03] "));
    EXPECT_EQ(line.text, QStringLiteral("[TCP] GET /zelcor/remote/info"));
    EXPECT_EQ(networkLogText(entries),
        QStringLiteral("[09:05:03] [TCP] GET /zelcor/remote/info\n[21:00:59] [Scan] done"));
    // QString equality treats null and empty alike, so either result passes.
    EXPECT_EQ(networkLogText({}), QString());
}

} // namespace
} // namespace wendaro
