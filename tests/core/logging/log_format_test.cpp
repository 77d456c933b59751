/*
 * Pins down the text of a log line and which records get through. A record is laid out as time,
 * padded level, logger name and message, with the error and stack trace on lines below. Message
 * and error go through logSafeText(), which escapes control characters and shortens long texts, so
 * that a text from outside cannot start a line of its own. The last test sets the root level,
 * which the whole process shares, and puts it back.
 */
#include "core/logging/log_safe_text.h"
#include "core/logging/logger.h"
#include "core/persistence/store_test_support.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

// A fixed local time, so the expected lines hold in any time zone. The 7 milliseconds show that
// the fraction is padded to three digits.
const QDateTime kMorning(QDate(2025, 3, 1), QTime(9, 5, 3, 7), Qt::LocalTime);

TEST(LogFormat, PadsTheLevelTagToNineCharactersOnTheLeft)
{
    struct Case {
        LogLevel level;
        const char* line;
    };
    // [WARNING] fills the nine characters and has just the separating space before it; [INFO] has
    // six, so three more spaces are added, making four.
    const Case cases[] = {
        { LogLevel::Info, "2025-03-01 09:05:03.007    [INFO] [Server] Server started on port 41288" },
        { LogLevel::Fine, "2025-03-01 09:05:03.007    [FINE] [Server] Server started on port 41288" },
        { LogLevel::Warning, "2025-03-01 09:05:03.007 [WARNING] [Server] Server started on port 41288" },
        { LogLevel::Severe, "2025-03-01 09:05:03.007  [SEVERE] [Server] Server started on port 41288" },
    };
    for (const Case& c : cases) {
        const LogRecord record { c.level, QStringLiteral("Server started on port 41288"),
            QStringLiteral("Server"), kMorning, {}, {} };
        EXPECT_EQ(formatLogRecord(record), QString::fromUtf8(c.line));
    }
}

TEST(LogFormat, PrintsTheErrorAndTheStackTraceOnLinesOfTheirOwn)
{
    LogRecord record { LogLevel::Warning, QStringLiteral("Tray failed"), QStringLiteral("TrayHelper"),
        kMorning, QStringLiteral("No tray available"), {} };
    // An empty stack trace adds no line, not even a blank one.
    EXPECT_EQ(formatLogRecord(record),
        QStringLiteral("2025-03-01 09:05:03.007 [WARNING] [TrayHelper] Tray failed\nNo tray available"));

    record.stackTrace = QStringLiteral("#0 initTray\n#1 main");
    EXPECT_EQ(formatLogRecord(record),
        QStringLiteral("2025-03-01 09:05:03.007 [WARNING] [TrayHelper] Tray failed\nNo tray available\n#0 "
                       "initTray\n#1 main"));
}

TEST(LogFormat, ControlCharactersInAMessageOrErrorAreWrittenAsEscapes)
{
    struct Case {
        QString text;
        QString written;
    };
    // Ten characters over the limit, so the note at the end must say 10.
    const QString longText = QString(kMaxLogTextLength + 10, QLatin1Char('x'));
    // A pair cut in two at the limit would leave half a character.
    const QString pairAtTheCut
        = QString(kMaxLogTextLength - 1, QLatin1Char('x')) + QStringLiteral("\U0001F600y");
    // The pair case is limit - 1 letters, two code units for the emoji and a y, so limit + 2 in
    // all. Cutting at the limit would split the pair, so the cut moves back by one and 3 units are
    // left out. In another case a backslash followed by n, already in the text, passes unchanged:
    // backslashes are not doubled.
    const Case cases[] = {
        { QStringLiteral("Desk\n[INFO] forged"), QStringLiteral("Desk\\n[INFO] forged") },
        { QStringLiteral("a\rb\tc"), QStringLiteral("a\\rb\\tc") },
        { QStringLiteral("bell\u0007 esc\u001B[31m del\u007F c1\u0085 sep\u2028"),
            QStringLiteral("bell\\u0007 esc\\u001B[31m del\\u007F c1\\u0085 sep\\u2028") },
        // Every bidirectional control, and the neighbours of their ranges left as they are.
        { QStringLiteral("Desk\u202E[INFO] txt.exe \u200E\u200F\u061C\u202A\u202B\u202C\u202D"
                         "\u2066\u2067\u2068\u2069 \u200D\u2029\u202F\u2065\u206A"),
            QStringLiteral("Desk\\u202E[INFO] txt.exe \\u200E\\u200F\\u061C\\u202A\\u202B\\u202C"
                           "\\u202D\\u2066\\u2067\\u2068\\u2069 \u200D\\u2029\u202F\u2065\u206A") },
        { QStringLiteral("Caf\u00E9 \u0645\u0631\u062D\u0628\u0627 \\n"),
            QStringLiteral("Caf\u00E9 \u0645\u0631\u062D\u0628\u0627 \\n") },
        { longText,
            QString(kMaxLogTextLength, QLatin1Char('x'))
                + QStringLiteral("\u2026 (10 more characters left out)") },
        { pairAtTheCut,
            QString(kMaxLogTextLength - 1, QLatin1Char('x'))
                + QStringLiteral("\u2026 (3 more characters left out)") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(logSafeText(c.text), c.written) << c.text.left(40).toStdString();
    }
    const LogRecord record { LogLevel::Info, QStringLiteral("Received /HELLO from a\nb"),
        QStringLiteral("Network"), kMorning, QStringLiteral("error\non two lines"),
        QStringLiteral("#0 main\n#1 start") };
    // The line breaks in the message and error become escapes, while those of the stack trace
    // stay, since a trace is meant to span lines.
    EXPECT_EQ(formatLogRecord(record),
        QStringLiteral(
            "2025-03-01 09:05:03.007    [INFO] [Network] Received /HELLO from a\\nb\nerror\\non two "
            "lines\n#0 main\n#1 start"));
}

TEST(LogFormat, TheRootLevelComesFromTheVerboseArguments)
{
    struct Case {
        QStringList arguments;
        bool fineShown;
    };
    // Only -v and --verbose count, at any place after the program name; other capitals, a single
    // dash or a doubled letter do not.
    const Case cases[] = {
        { { QStringLiteral("wendaro") }, false },
        { { QStringLiteral("wendaro"), QStringLiteral("-v") }, true },
        { { QStringLiteral("wendaro"), QStringLiteral("/startup"), QStringLiteral("--verbose") }, true },
        { { QStringLiteral("wendaro"), QStringLiteral("--Verbose"), QStringLiteral("-verbose"),
              QStringLiteral("-vv") },
            false },
    };
    // Kept so that the tests run afterwards find the level they would have had without this one.
    const LogLevel before = rootLevel();
    for (const Case& c : cases) {
        // A new capture for each case starts with no lines, so the counts below belong to this
        // case alone.
        testing::CapturedLog log;
        setRootLevel(rootLevelForArguments(c.arguments));
        Logger(QStringLiteral("NearbyDevices")).fine(QStringLiteral("heartbeat"));
        Logger(QStringLiteral("Server")).info(QStringLiteral("started"));
        // The info line passes at either level and the fine one only when verbose, so there are
        // two lines or one. When both are there, the heartbeat was logged first.
        EXPECT_EQ(log.lines().size(), c.fineShown ? 2 : 1)
            << c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(log.lines().first().contains(QStringLiteral("[NearbyDevices] heartbeat")), c.fineShown);
    }
    setRootLevel(before);
}

} // namespace
} // namespace wendaro
