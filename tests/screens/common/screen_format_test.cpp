/*
 * Pins down the exact results of the formatting and layout helpers, mostly through tables of
 * inputs and expected values. The cases sit on the edges: unit limits, unknown sizes, languages
 * with their own digits, and widths that are infinite, NaN or too small.
 */
#include "screens/common/content_layout.h"
#include "screens/common/screen_format.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace wendaro {
namespace {

TEST(FormatBytes, CountsInBinaryUnitsUpToTerabytes)
{
    struct Case {
        // No value means an unknown size and shows a dash, unlike 0, which shows "0 B".
        std::optional<qint64> bytes;
        const char* expected;
    };
    // Below 10 a value has two decimals and from 10 on one: 1536 / 1024 gives "1.50 KB", 10240 /
    // 1024 gives "10.0 KB". Terabytes are the last unit, so 2^50 bytes stay at 1024 of them.
    const Case cases[] = {
        { std::nullopt, "\u2014" },
        { 0, "0 B" },
        { 1023, "1023 B" },
        { -5, "-5 B" },
        { 1024, "1.00 KB" },
        { 1536, "1.50 KB" },
        { 10240, "10.0 KB" },
        // Rounding does not promote to the next unit.
        { 1048575, "1024.0 KB" },
        { 5LL * 1024 * 1024 * 1024, "5.00 GB" },
        { 1LL << 50, "1024.0 TB" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(formatBytes(c.bytes), QString::fromUtf8(c.expected));
    }
}

TEST(FormatDateTime, ShowsTheLocalDateAndTimeInTheLanguage)
{
    const QDateTime local(QDate(2026, 3, 7), QTime(14, 5));
    struct Case {
        const char* tag;
        const char* expected;
    };
    // The English text has a narrow no-break space (U+202F) before PM; an ordinary space would not
    // match.
    const Case cases[] = {
        { "en", "3/7/2026 2:05\u202fPM" },
        { "de", "7.3.2026 14:05" },
        { "ja", "2026/3/7 14:05" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(formatDateTime(local, QString::fromLatin1(c.tag)), QString::fromUtf8(c.expected));
    }
    // A time in UTC is shown in local time.
    EXPECT_EQ(formatDateTime(local.toUTC(), QStringLiteral("de")), QStringLiteral("7.3.2026 14:05"));
}

TEST(FormatDateTime, ArabicReadsRightToLeftInItsOwnDigits)
{
    const QString text = formatDateTime(QDateTime(QDate(2026, 3, 7), QTime(14, 5)), QStringLiteral("ar"));
    // Arabic-Indic digits 2026 and 05, with the right-to-left mark between its parts.
    EXPECT_TRUE(text.contains(QStringLiteral("\u0662\u0660\u0662\u0666"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QChar(0x200F))) << text.toStdString();
    // The year holds a 2 wherever the language puts it, so a Latin digit left in the date would be
    // caught here.
    EXPECT_FALSE(text.contains(QLatin1Char('2')));
}

TEST(ContentLayout, CentresAColumnOfAtMost500)
{
    struct Case {
        double width;
        QMarginsF base;
        ContentLayout expected;
    };
    const double unbounded = std::numeric_limits<double>::infinity();
    // The expected values are the column's width, then its left and right margins. For 1200 the
    // rest is halved: (1200 - 500) / 2 = 350. Margins of 20 + 20 in a width of 30 leave less than
    // nothing, which becomes 0.
    const Case cases[] = {
        { 1200, {}, { 500, 350, 350 } },
        { 300, {}, { 300, 0, 0 } },
        { unbounded, QMarginsF(10, 0, 20, 0), { 500, 10, 20 } },
        { std::nan(""), {}, { 500, 0, 0 } },
        { 600, QMarginsF(40, 0, 60, 0), { 500, 40, 60 } },
        { 30, QMarginsF(20, 0, 20, 0), { 0, 20, 20 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(ContentLayout::fromWidth(c.width, c.base), c.expected);
    }
    // The side margin is 0 at this width, so each side gets 8 + 16 = 24.
    const QMarginsF padding = ContentLayout::fromWidth(300).padding(8, 4, 2, 16);
    EXPECT_EQ(padding, QMarginsF(24, 4, 24, 2));
}

TEST(ContentLayout, CompactBelow700AndTheBottomBarKeepsClearOfTheKeyboard)
{
    EXPECT_TRUE(isCompactWidth(699.9));
    EXPECT_FALSE(isCompactWidth(700));
    EXPECT_FALSE(isCompactWidth(std::nan("")));

    EXPECT_EQ(BottomBarMetrics::from(26.4, 300, 0), (BottomBarMetrics { 59, 8 }));
    EXPECT_EQ(BottomBarMetrics::from(10, 0, 0), (BottomBarMetrics { 48, 16 }));
    // The larger of 16 and 34 wins; they are not added up to 50.
    EXPECT_EQ(BottomBarMetrics::from(10, 0, 34), (BottomBarMetrics { 48, 34 }));

    // Four different insets make a mixed-up side visible: one side is kept, and the top and bottom
    // become 0 either way.
    const QMarginsF view(11, 5, 22, 7);
    EXPECT_EQ(sideInsetsAwayFromNav(view, false), QMarginsF(0, 0, 22, 0));
    EXPECT_EQ(sideInsetsAwayFromNav(view, true), QMarginsF(11, 0, 0, 0));
}

} // namespace
} // namespace wendaro
