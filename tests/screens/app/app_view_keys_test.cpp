/*
 * These tests send real key presses and clicks to the whole application and check which part
 * reacts. The browser and the network log are opened through the application's own navigator, so
 * they lie over the home shell and compete for the keyboard as they would in use. Focus and routes
 * can settle after the triggering call returns, so the tests wait for an item, a focus or a route
 * before the next key; pressed too early, it could land elsewhere.
 */
#include "screens/app/shown_application.h"
#include "screens/browser/browser_test_fixture.h"
#include "screens/common/confirm_dialog.h"
#include "screens/netlog/network_log_page_opener.h"
#include "screens/netlog/network_log_page_state.h"

#include <gtest/gtest.h>
#include <QTest>

namespace wendaro {
namespace {

using namespace wendaro::testing;

TEST(ApplicationViewKeys, EscapeGoesToTheBrowserFirstAndOnlyThenBackStepByStep)
{
    ShownApplication app;
    ASSERT_TRUE(app.harness.waitFor(QStringLiteral("homePage")));
    BrowserFixture fixture(false, &app.harness.navigator(), &app.harness.snackBar());
    FileBrowserPageState& page = fixture.open({ root("docs", "Documents") });
    // The listing is answered by hand, and the rows appear only after that, so the wait below has
    // to follow it.
    fixture.source->last()->answer(listing({ fileEntry("docs", "a.txt"), fileEntry("docs", "b.txt") }));
    ASSERT_TRUE(app.harness.waitFor(QStringLiteral("entryRow_a.txt")));
    QQuickItem* keys = app.harness.find(QStringLiteral("browserKeyHandle"));
    ASSERT_TRUE(keys);
    ASSERT_TRUE(spinUntil([&] { return keys->hasActiveFocus(); }));

    // The filter field is open and has the keyboard: Escape closes it, and nothing else.
    app.harness.type(QStringLiteral("a"));
    QQuickItem* field = app.harness.waitFor(QStringLiteral("filterField"));
    ASSERT_TRUE(field);
    ASSERT_TRUE(spinUntil([&] { return field->hasActiveFocus(); }));
    app.pressEscape();
    EXPECT_FALSE(page.filterVisible());
    // The stack holds the top level and the opened "docs" root. Still 2 here shows that Escape did
    // not also go up; the next one makes it 1, and from there the third can only ask to close.
    EXPECT_EQ(page.navigationStack().size(), 2);
    EXPECT_FALSE(fixture.pageClosed());

    // Then it is the page's back request: up a level, then the close question.
    app.pressEscape();
    EXPECT_EQ(page.navigationStack().size(), 1);
    // The guarded pointer turns null if the dialog's state is deleted with its route. It is
    // connected only now, so the route it records is the one opened by the third Escape.
    QPointer<ConfirmDialogState> question;
    QObject::connect(&app.harness.navigator(), &AppNavigator::routeOpened, &page,
        [&](AppRoute* route) { question = qobject_cast<ConfirmDialogState*>(route->state()); });
    app.pressEscape();
    ASSERT_TRUE(spinUntil([&] { return question != nullptr; }));
    EXPECT_EQ(question->title(), QStringLiteral("Close file browser?"));
    question->answer(true);
    EXPECT_TRUE(fixture.waitUntilClosed());
}

// The close question answered with Cancel, or dismissed with Escape, leaves the keys with the
// browser under it: the next Escape asks again.
TEST(ApplicationViewKeys, TheBrowserHasTheKeysAgainOnceItsQuestionCloses)
{
    ShownApplication app;
    ASSERT_TRUE(app.harness.waitFor(QStringLiteral("homePage")));
    BrowserFixture fixture(false, &app.harness.navigator(), &app.harness.snackBar());
    FileBrowserPageState& page = fixture.open({ root("docs", "Documents") });
    fixture.source->last()->answer(listing({ fileEntry("docs", "a.txt") }));
    ASSERT_TRUE(app.harness.waitFor(QStringLiteral("entryRow_a.txt")));
    QQuickItem* keys = app.harness.find(QStringLiteral("browserKeyHandle"));
    ASSERT_TRUE(keys);
    ASSERT_TRUE(spinUntil([&] { return keys->hasActiveFocus(); }));
    app.pressEscape();
    ASSERT_EQ(page.navigationStack().size(), 1);
    // Cancel, Escape, Cancel: each way of closing the question is followed by another Escape in
    // the next round, except the last, where the focus check at the end of the round stands alone.
    for (const bool byEscape : { false, true, false }) {
        SCOPED_TRACE(byEscape ? "Escape" : "Cancel");
        QPointer<ConfirmDialogState> question;
        const QMetaObject::Connection opened
            = QObject::connect(&app.harness.navigator(), &AppNavigator::routeOpened, &page,
                [&](AppRoute* route) { question = qobject_cast<ConfirmDialogState*>(route->state()); });
        app.pressEscape();
        // The lambda writes to this round's local pointer, so a connection left in place would
        // write to a dead variable in the next round. As it ends before the wait, the route has to
        // open while the key press is handled.
        QObject::disconnect(opened);
        ASSERT_TRUE(spinUntil([&] { return question != nullptr; })) << "the page did not see the Escape";
        ASSERT_TRUE(app.harness.waitFor(QStringLiteral("cancelButton")));
        QTest::qWait(200);
        if (byEscape)
            app.pressEscape();
        else
            app.harness.click(QStringLiteral("cancelButton"));
        // One route left means the browser alone, since the home shell is not counted among the
        // routes.
        ASSERT_TRUE(spinUntil([&] { return app.harness.navigator().routes().size() == 1; }));
        EXPECT_TRUE(spinUntil([&] { return keys->hasActiveFocus(); }));
    }
    EXPECT_FALSE(fixture.pageClosed());
}

TEST(ApplicationViewKeys, EscapeLeavesTheNetworkLogPage)
{
    ShownApplication app;
    ASSERT_TRUE(app.harness.waitFor(QStringLiteral("homePage")));
    NetworkLogPageServices services
        = networkLogPageServices(app.container, app.harness.navigator(), app.harness.snackBar());
    bool closed = false;
    // The lambda captures nothing and takes parameters instead: the lambda object is gone after
    // this statement while the coroutine is still suspended, and only parameters are kept in the
    // coroutine's frame.
    [](NetworkLogPageServices opened, bool* done) -> QCoro::Task<void> {
        co_await openNetworkLogPage(std::move(opened));
        *done = true;
    }(std::move(services), &closed);
    ASSERT_TRUE(app.harness.waitFor(QStringLiteral("networkLogPage")));
    app.pressEscape();
    EXPECT_TRUE(spinUntil([&] { return closed; }));
    EXPECT_EQ(app.harness.navigator().top(), nullptr);
}

// The snack bar is made with its first message: it stands along the bottom edge, over the
// home shell, each time it shows.
TEST(ApplicationView, EachSnackBarStandsAlongTheBottomEdge)
{
    ShownApplication app;
    ASSERT_TRUE(app.harness.waitFor(QStringLiteral("homePage")));
    EXPECT_FALSE(app.harness.find(QStringLiteral("snackBar")));
    for (const QString& message : { QStringLiteral("Saved"), QStringLiteral("Saved again") }) {
        SCOPED_TRACE(message.toStdString());
        app.harness.snackBar().showSuccessSnackBar(message);
        QQuickItem* bar = app.harness.waitFor(QStringLiteral("snackBar"));
        ASSERT_TRUE(bar);
        // The bar's lower left corner is mapped to the scene: a bar 50 high at y 550 gives 550 +
        // 50 = 600, the window's bottom edge.
        EXPECT_EQ(bar->mapToScene(QPointF(0, bar->height())), QPointF(0, 600));
        EXPECT_EQ(bar->width(), 800);
        EXPECT_GT(bar->height(), 0);
        // A bar stretched over the full 600 would also touch the bottom edge and pass the check
        // above, so its height is bounded too.
        EXPECT_LT(bar->height(), 200);
        EXPECT_EQ(app.harness.find(QStringLiteral("snackBarMessage"))->property("text").toString(), message);
        app.harness.snackBar().close();
        // The old bar must be gone before the next message, or the next wait would find it at once
        // and test the wrong item.
        ASSERT_TRUE(spinUntil([&] { return !app.harness.find(QStringLiteral("snackBar")); }));
    }
}

} // namespace
} // namespace wendaro
