/*
 * Drives dialogs, sheets and pages through an AppNavigator without drawing them. A flow opens a
 * route and waits on it; a handler on routeOpened, or the test itself, then plays the person by
 * acting on the route's state or dismissing the route, and the flow resumes with an optional
 * result. An empty optional stands for a route closed without an answer and is kept apart from a
 * negative or empty answer. The remaining tests check which page covers the rest, how a prompt
 * selects and filters its text, and how a page's transition is chosen.
 */
#include "screens/common/app_navigator.h"
#include "screens/common/confirm_dialog.h"
#include "screens/common/confirm_sheet.h"
#include "screens/common/motion.h"
#include "screens/common/overwrite_conflict_dialog.h"
#include "screens/common/text_prompt_dialog.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTask>

namespace wendaro {
namespace {

using testing::spinUntil;

// Runs a flow to its end while `answer` answers each route it opens.
template <class T> std::optional<T> answered(QCoro::Task<std::optional<T>> task, bool* done)
{
    std::optional<T> result;
    // The wrapper takes its pointers as parameters because it is a temporary: captures would go
    // with it after this statement, while the coroutine's frame keeps its parameters until the
    // flow ends.
    [](QCoro::Task<std::optional<T>> flow, std::optional<T>* out, bool* finished) -> QCoro::Task<void> {
        *out = co_await flow;
        *finished = true;
    }(std::move(task), &result, done);
    EXPECT_TRUE(spinUntil([done] { return *done; }));
    return result;
}

TEST(AppNavigator, HandsTheOpenerTheResultItsRouteWasClosedWith)
{
    AppNavigator navigator;
    // Connected before the dialog is asked for, since the flow opens its route as soon as it is
    // called and the signal would otherwise be missed.
    QObject::connect(&navigator, &AppNavigator::routeOpened, &navigator,
        [](AppRoute* route) { qobject_cast<ConfirmDialogState*>(route->state())->answer(true); });
    bool done = false;
    EXPECT_EQ(
        answered(showConfirmDialog(navigator, QStringLiteral("Delete?")), &done), std::optional<bool>(true));
    EXPECT_TRUE(spinUntil([&] { return navigator.routes().isEmpty(); }));
}

TEST(AppNavigator, AClosedByAnyOtherWayGivesNoResult)
{
    AppNavigator navigator;
    bool done = false;
    // Starts as true so that the empty result below can only come from the flow itself.
    std::optional<bool> result { true };
    [](AppNavigator& shown, std::optional<bool>* out, bool* finished) -> QCoro::Task<void> {
        auto asked = showConfirmDialog(shown, QStringLiteral("Clear?"), QStringLiteral("Really"));
        *out = co_await asked;
        *finished = true;
    }(navigator, &result, &done);
    // A task runs up to its first wait when it is called, so the route is already open without
    // spinning the loop.
    ASSERT_EQ(navigator.routes().size(), 1);
    EXPECT_EQ(navigator.top()->kind(), AppRoute::Kind::dialog);
    EXPECT_EQ(navigator.top()->view(), QStringLiteral("ConfirmDialog"));
    // The escape key: the back action dismisses the top route.
    EXPECT_TRUE(navigator.back());
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(result, std::nullopt);
    EXPECT_TRUE(navigator.routes().isEmpty());
}

// Whatever closes a route first settles its result: the dismissal leaves it empty, and the later
// answer(true) may neither fill it nor show the route again.
TEST(AppNavigator, AnAnswerAfterTheRouteClosedChangesNothing)
{
    AppNavigator navigator;
    auto* state = new ConfirmDialogState(QStringLiteral("t"), {});
    AppRoute* route = navigator.push(AppRoute::Kind::dialog, QStringLiteral("ConfirmDialog"), state);
    route->dismiss();
    state->answer(true);
    EXPECT_FALSE(route->shown());
    EXPECT_EQ(route->result(), std::nullopt);
}

TEST(AppNavigator, TheConflictDialogIgnoresTheBackActionButItsButtonsAnswer)
{
    struct Case {
        const char* button;
        std::optional<bool> expected;
    };
    // Three outcomes in one optional: replace gives true, keepBoth gives false and cancel gives
    // nothing, so a caller must not read an empty result as keeping both.
    for (const Case& c : { Case { "yes", true }, Case { "no", false }, Case { "cancel", std::nullopt } }) {
        SCOPED_TRACE(c.button);
        AppNavigator navigator;
        QObject::connect(
            &navigator, &AppNavigator::routeOpened, &navigator, [&navigator, c](AppRoute* route) {
                // Tried while the dialog is open: back() must report false and leave the route
                // waiting, or the button pressed next would come too late to count.
                EXPECT_FALSE(navigator.back());
                auto* state = qobject_cast<OverwriteConflictDialogState*>(route->state());
                if (QByteArray(c.button) == "yes")
                    state->replace();
                else if (QByteArray(c.button) == "no")
                    state->keepBoth();
                else
                    state->cancel();
            });
        bool done = false;
        EXPECT_EQ(
            answered(showOverwriteConflictDialog(navigator, QStringLiteral("a.txt")), &done), c.expected);
    }
}

TEST(AppNavigator, TheConfirmSheetAnswersTrueOrNothing)
{
    AppNavigator navigator;
    QObject::connect(&navigator, &AppNavigator::routeOpened, &navigator, [](AppRoute* route) {
        EXPECT_EQ(route->kind(), AppRoute::Kind::sheet);
        qobject_cast<ConfirmSheetState*>(route->state())->confirm();
    });
    bool done = false;
    EXPECT_EQ(
        answered(showConfirmSheet(navigator, { QStringLiteral("Pair?"), {}, QStringLiteral("Send"), false }),
            &done),
        std::optional<bool>(true));

    // A fresh navigator, as the first one's handler would confirm the sheet before this one could
    // dismiss it.
    AppNavigator other;
    QObject::connect(&other, &AppNavigator::routeOpened, &other, [](AppRoute* route) { route->dismiss(); });
    // Without the reset, answered() would find the flag still set from the first sheet and return
    // before this flow had ended.
    done = false;
    EXPECT_EQ(answered(showConfirmSheet(other, { QStringLiteral("Pair?"), {}, QStringLiteral("Send"), true }),
                  &done),
        std::nullopt);
}

TEST(AppNavigator, DismissingEverythingEndsEveryWaitingFlowWithoutAResult)
{
    auto navigator = std::make_unique<AppNavigator>();
    int ended = 0;
    const auto wait = [](AppNavigator& shown, int* count) -> QCoro::Task<void> {
        auto asked = showTextPrompt(shown, { QStringLiteral("Name"), {}, {}, false, false });
        const std::optional<QString> answer = co_await asked;
        EXPECT_EQ(answer, std::nullopt);
        ++*count;
    };
    wait(*navigator, &ended);
    wait(*navigator, &ended);
    EXPECT_EQ(navigator->routes().size(), 2);
    // Destroying the navigator with two routes open must wake both flows; each then sees an empty
    // answer and adds one to ended, so 2 means that none was left hanging.
    navigator.reset();
    EXPECT_TRUE(spinUntil([&] { return ended == 2; }));
}

// What is seen: the top page once it stands in place, and whatever lies above it; the home
// shell and the routes below it are covered.
TEST(AppNavigator, APageCoversWhatLiesBelowOnceItHasComeIn)
{
    AppNavigator navigator;
    // With no routes, -1 says that no page covers the home shell.
    EXPECT_EQ(navigator.coveringIndex(), -1);
    AppRoute* browser = navigator.push(AppRoute::Kind::page, QStringLiteral("FileBrowserPage"), new QObject);
    // Still rising: the home shell shows around it.
    EXPECT_EQ(navigator.coveringIndex(), -1);
    browser->markArrived();
    EXPECT_EQ(navigator.coveringIndex(), 0);
    // A dialog over it hides nothing.
    AppRoute* dialog = navigator.push(AppRoute::Kind::dialog, QStringLiteral("ConfirmDialog"), new QObject);
    dialog->markArrived();
    EXPECT_EQ(navigator.coveringIndex(), 0);
    AppRoute* upload = navigator.push(AppRoute::Kind::page, QStringLiteral("UploadPage"), new QObject);
    upload->markArrived();
    // The index is the page's place in routes(), counted from the bottom: browser 0, dialog 1,
    // upload 2.
    EXPECT_EQ(navigator.coveringIndex(), 2);
    upload->dismiss();
    // With the upload gone the answer passes over the dialog at 1 and falls back to the browser at
    // 0.
    EXPECT_EQ(navigator.coveringIndex(), 0);
    dialog->dismiss();
    browser->dismiss();
    EXPECT_EQ(navigator.coveringIndex(), -1);
}

TEST(TextPromptDialog, SelectsTheNameWithoutItsExtensionOrPlacesTheCursorAtTheEnd)
{
    struct Case {
        const char* text;
        bool selectName;
        TextSelection expected;
    };
    // The start and end are character positions. In report.final.pdf the last dot is at 12, so 0
    // to 12 leaves out .pdf; a dot that comes first, as in .bashrc, or last, as in archive., cuts
    // nothing off. Without selectName both ends are 16, the length of the text, which is a plain
    // cursor.
    const Case cases[] = {
        { "report.final.pdf", true, { 0, 12 } },
        { ".bashrc", true, { 0, 7 } },
        { "archive.", true, { 0, 8 } },
        { "README", true, { 0, 6 } },
        { "", true, { 0, 0 } },
        { "report.final.pdf", false, { 16, 16 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(initialPromptSelection(QString::fromUtf8(c.text), c.selectName), c.expected);
        TextPromptDialogState state(
            { QStringLiteral("Rename"), QString::fromUtf8(c.text), {}, false, c.selectName });
        EXPECT_EQ(state.selectionStart(), c.expected.start);
        EXPECT_EQ(state.selectionEnd(), c.expected.end);
    }
}

TEST(TextPromptDialog, SubmitsTheTrimmedTextAndCancelGivesNothing)
{
    struct Case {
        const char* typed;
        bool cancel;
        std::optional<QString> expected;
    };
    // Blanks alone are trimmed to an empty text, which is still an answer; only cancel gives no
    // value at all.
    const Case cases[] = {
        { "  holiday photos \t", false, QStringLiteral("holiday photos") },
        { "   ", false, QString() },
        { "kept", true, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        AppNavigator navigator;
        QObject::connect(&navigator, &AppNavigator::routeOpened, &navigator, [c](AppRoute* route) {
            auto* state = qobject_cast<TextPromptDialogState*>(route->state());
            state->setText(QString::fromUtf8(c.typed));
            if (c.cancel)
                state->cancel();
            else
                state->submit();
            // A late second Enter finds the dialog closed.
            state->submit();
        });
        bool done = false;
        const std::optional<QString> answer = answered(
            showTextPrompt(navigator, { QStringLiteral("New folder"), {}, {}, false, false }), &done);
        EXPECT_EQ(answer.has_value(), c.expected.has_value());
        // Both are asked because the check above does not stop the loop when it fails, and reading
        // an empty optional is undefined.
        if (answer && c.expected) {
            EXPECT_EQ(*answer, *c.expected);
        }
    }
}

TEST(TextPromptDialog, ANumericPromptRefusesAnythingButDigits)
{
    TextPromptDialogState state({ QStringLiteral("Items"), QStringLiteral("200"), {}, true, false });
    // A refused text is dropped whole: 20a leaves 200 standing and is not cut to 20.
    state.setText(QStringLiteral("20a"));
    EXPECT_EQ(state.text(), QStringLiteral("200"));
    state.setText(QStringLiteral("-5"));
    EXPECT_EQ(state.text(), QStringLiteral("200"));
    state.setText(QStringLiteral("350"));
    EXPECT_EQ(state.text(), QStringLiteral("350"));
    TextPromptDialogState plain({ QStringLiteral("Name"), {}, {}, false, false });
    plain.setText(QStringLiteral("a-1 b"));
    EXPECT_EQ(plain.text(), QStringLiteral("a-1 b"));
}

// The names come as one text with a line break between them; a name without a break is singular.
TEST(OverwriteConflictDialog, OneNameAsksForOneFileSeveralForFiles)
{
    EXPECT_FALSE(OverwriteConflictDialogState(QStringLiteral("a.txt")).plural());
    EXPECT_TRUE(OverwriteConflictDialogState(QStringLiteral("a.txt\nb.txt")).plural());
}

TEST(AppNavigator, EachPageComesInAsItsKindOrItsOpenerSays)
{
    using Style = AppRoute::TransitionStyle;
    struct Case {
        AppRoute::Kind kind;
        const char* view;
        std::optional<RouteTransition> asked;
        Style style;
        int durationMs;
        QVariantList curve;
    };
    // Each curve is three points of a Bezier easing: two control points and the end at 1, 1. The
    // linear one has its control points on the two ends, which makes it a straight line.
    const QVariantList linear { 0.0, 0.0, 1.0, 1.0, 1.0, 1.0 };
    const QVariantList fastOutSlowIn { 0.4, 0.0, 0.2, 1.0, 1.0, 1.0 };
    // An empty third field leaves the choice to the kind and the view. SharedFoldersPage shows
    // both ways: 300 ms rising when nothing is asked, 350 ms from the end with the welcome's
    // transition.
    const std::vector<Case> cases {
        // The browser and the first shared folder rise from the bottom, as the tabs open them.
        { AppRoute::Kind::page, "FileBrowserPage", std::nullopt, Style::SlideUp, 300, linear },
        { AppRoute::Kind::page, "SharedFoldersPage", std::nullopt, Style::SlideUp, 300, linear },
        // The welcome's own step asks for its slide.
        { AppRoute::Kind::page, "SharedFoldersPage", kWelcomeSharedFoldersTransition, Style::SlideFromEnd,
            350, fastOutSlowIn },
        { AppRoute::Kind::page, "WelcomePage", std::nullopt, Style::SlideFromEnd, 300, fastOutSlowIn },
        // Pages of the frame appear at once on a desktop.
        { AppRoute::Kind::page, "HomeTabPage", std::nullopt, Style::Immediate, 0, linear },
        { AppRoute::Kind::page, "NetworkLogPage", std::nullopt, Style::Immediate, 0, linear },
        { AppRoute::Kind::page, "LicensesPage", std::nullopt, Style::Immediate, 0, linear },
        // Dialogs and sheets bring their own, whatever they are asked.
        { AppRoute::Kind::dialog, "PairedDeviceDialog", kRisingPageTransition, Style::Immediate, 0, linear },
        { AppRoute::Kind::sheet, "QuickOptionsSheet", std::nullopt, Style::Immediate, 0, linear },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        AppNavigator navigator;
        AppRoute* pushed = navigator.push(c.kind, QString::fromLatin1(c.view), new QObject, true, c.asked);
        EXPECT_EQ(pushed->transitionStyle(), c.style);
        EXPECT_EQ(pushed->transitionDuration(), c.durationMs);
        EXPECT_EQ(pushed->transitionCurve(), c.curve);

        // The same through an opener that waits for the page.
        bool closed = false;
        // The case is passed by value so that the coroutine has its own copy while it waits.
        [](AppNavigator& shown, Case asked, bool* done) -> QCoro::Task<void> {
            auto opening
                = shown.open(asked.kind, QString::fromLatin1(asked.view), new QObject, true, asked.asked);
            co_await opening;
            *done = true;
        }(navigator, c, &closed);
        // The pushed route is still open below the one from open(), hence two.
        ASSERT_EQ(navigator.routes().size(), 2);
        EXPECT_EQ(navigator.top()->transition(), pushed->transition());
        // Closes both routes and so lets the waiting flow finish while closed, which it writes to,
        // still exists.
        navigator.dismissAll();
        EXPECT_TRUE(spinUntil([&] { return closed; }));
    }
}

} // namespace
} // namespace wendaro
