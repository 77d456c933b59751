/*
 * Drives a SnackBarService without a view and reads back what a view would show. Each call
 * replaces the current message along with its style, icon and duration, so one bar is reused to
 * check that nothing carries over from the message before.
 */
#include "screens/common/material_icons.h"
#include "screens/common/snack_bar_service.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

namespace wendaro {
namespace {

using namespace std::chrono_literals;
using testing::spinUntil;

TEST(SnackBarService, ANewMessageReplacesTheOneShowingAtOnce)
{
    SnackBarService bar;
    bar.showAppSnackBar(QStringLiteral("first"), icons::kInfo);
    const int firstSerial = bar.serial();
    bar.showErrorSnackBar(QStringLiteral("second"));
    EXPECT_TRUE(bar.visible());
    EXPECT_EQ(bar.message(), QStringLiteral("second"));
    EXPECT_TRUE(bar.isError());
    EXPECT_EQ(bar.icon(), icons::kError);
    // The bar stays visible throughout the replacement, so the growing serial is what marks the
    // second message as a new one.
    EXPECT_GT(bar.serial(), firstSerial);
}

TEST(SnackBarService, MessagesStayFourSecondsAndErrorsTen)
{
    SnackBarService bar;
    bar.showAppSnackBar(QStringLiteral("saved"), icons::kInfo);
    EXPECT_EQ(bar.duration(), 4000ms);
    bar.showSuccessSnackBar(QStringLiteral("paired"));
    EXPECT_EQ(bar.duration(), 4000ms);
    EXPECT_EQ(bar.style(), SnackBarService::Style::success);
    bar.showErrorSnackBar(QStringLiteral("failed"));
    EXPECT_EQ(bar.duration(), 10000ms);
    // An error's time is not cut short by the message it replaced.
    bar.showAppSnackBar(QStringLiteral("again"), icons::kInfo);
    EXPECT_EQ(bar.duration(), 4000ms);
}

TEST(SnackBarService, HidesWhenItsTimeIsUpOrWhenClosed)
{
    SnackBarService bar;
    // The 30 ms passed here override the usual four seconds and keep the wait short.
    bar.showAppSnackBar(
        QStringLiteral("short"), icons::kInfo, { 30ms, QColor(Qt::white), QColor(Qt::black) });
    EXPECT_EQ(bar.foreground(), QColor(Qt::white));
    ASSERT_TRUE(spinUntil([&] { return !bar.visible(); }));

    bar.showErrorSnackBar(QStringLiteral("closed by hand"));
    QSignalSpy changes(&bar, &SnackBarService::changed);
    bar.close();
    EXPECT_FALSE(bar.visible());
    // Closing a hidden bar must not signal again. The spy starts after the error is shown, so it
    // counts the first close alone.
    bar.close();
    EXPECT_EQ(changes.count(), 1);
}

} // namespace
} // namespace wendaro
