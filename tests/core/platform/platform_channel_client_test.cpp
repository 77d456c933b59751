/*
 * Checks the client functions with no platform code behind them. A scripted handler sits on the
 * channel, records the method and arguments it receives and gives one fixed reply, so a test
 * controls exactly what the client has to interpret. The first test looks at what is sent; the
 * rest look at how a reply becomes a value, a default or an exception, which differs from function
 * to function. The guard that puts the handler on the channel must live until the call has been
 * awaited.
 */
#include "core/platform/platform_channel_client.h"
#include "core/platform/support/channel_handler_guard.h"
#include "core/platform/trash_unavailable_error.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <functional>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <QWindow>

namespace wendaro {
namespace {

using namespace std::chrono_literals;

// Answers every call with one scripted reply, after an optional delay, and records the calls.
class ScriptedHandler : public PlatformChannelHandler {
public:
    explicit ScriptedHandler(ChannelReply reply, std::chrono::milliseconds delay = 0ms)
        : m_reply(std::move(reply))
        , m_delay(delay)
    {
    }

    // The parameters come by value because the coroutine may be suspended after its caller's
    // arguments are gone. The call is recorded before the delay, so a request is visible while its
    // answer is still pending.
    QCoro::Task<ChannelReply> handleMethodCall(QString method, QVariant arguments) override
    {
        calls.append({ method, arguments });
        if (m_delay > 0ms) {
            co_await QCoro::sleepFor(m_delay);
            ++lateAnswers;
        }
        // Answers with a copy, so m_reply is intact for the next call on the same handler.
        ChannelReply reply = m_reply;
        co_return reply;
    }

    QList<std::pair<QString, QVariant>> calls;
    // Counts the delayed answers that ran to their end, including those whose caller had stopped
    // waiting.
    int lateAnswers = 0;

private:
    ChannelReply m_reply;
    std::chrono::milliseconds m_delay;
};

std::shared_ptr<ScriptedHandler> answering(ChannelReply reply)
{
    return std::make_shared<ScriptedHandler>(std::move(reply));
}

QVariantMap pathMap(const QString& path)
{
    return { { QStringLiteral("path"), path } };
}

TEST(PlatformChannelClient, SendsEachMethodWithItsArguments)
{
    const QString path = QStringLiteral("/srv/share/a b.txt");
    struct Case {
        const char* method;
        QVariant arguments;
        std::function<void()> call;
    };
    // The handler answers null to each of these, so moveEntryToTrash has no place in the list: it
    // treats null as a failure and would throw. A method without arguments sends a null QVariant,
    // not an empty map.
    const QList<Case> cases {
        { "createSecurityScopedBookmark", pathMap(path), [&] { testing::awaitTask(createBookmark(path)); } },
        { "resolveSecurityScopedBookmark",
            QVariantMap { { QStringLiteral("bookmarkData"), QStringLiteral("QUJD") } },
            [&] { testing::awaitTask(resolveBookmark(QStringLiteral("QUJD"))); } },
        { "stopSecurityScopedBookmarkAccess", pathMap(path),
            [&] { testing::awaitTask(stopBookmarkAccess(path)); } },
        { "isFileHidden", pathMap(path), [&] { testing::awaitTask(isHiddenFile(path)); } },
        { "getHiddenFileNames", pathMap(path), [&] { testing::awaitTask(hiddenFileNames(path)); } },
        { "openFile", pathMap(path), [&] { testing::awaitTask(openLocalFile(path)); } },
        { "revealFile", pathMap(path), [&] { testing::awaitTask(revealInFinder(path)); } },
        { "launchAtLoginIsEnabled", QVariant(), [&] { testing::awaitTask(launchAtLoginIsEnabled()); } },
        { "launchAtLoginEnable", QVariantMap { { QStringLiteral("enable"), true } },
            [&] { testing::awaitTask(launchAtLoginEnable(true)); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // A new handler for each case keeps the count of calls at exactly one.
        const auto handler = answering(ChannelReply::success());
        testing::ChannelHandlerGuard guard(handler);
        c.call();
        ASSERT_EQ(handler->calls.size(), 1);
        EXPECT_EQ(handler->calls[0].first, QString::fromLatin1(c.method));
        EXPECT_EQ(handler->calls[0].second, c.arguments);
    }
}

TEST(PlatformChannelClient, EmptyAnswersReadAsTheirDefaults)
{
    // A success without a value carries null. The client takes that as "nothing to report" and not
    // as an answer of the wrong type, so no exception is thrown.
    testing::ChannelHandlerGuard guard(answering(ChannelReply::success()));
    EXPECT_EQ(testing::awaitTask(createBookmark(QStringLiteral("/a"))), std::nullopt);
    EXPECT_EQ(testing::awaitTask(resolveBookmark(QStringLiteral("QUJD"))), std::nullopt);
    EXPECT_FALSE(testing::awaitTask(isHiddenFile(QStringLiteral("/a"))));
    EXPECT_TRUE(testing::awaitTask(hiddenFileNames(QStringLiteral("/a"))).isEmpty());
    EXPECT_FALSE(testing::awaitTask(launchAtLoginIsEnabled()));
}

TEST(PlatformChannelClient, ConvertsAnswers)
{
    {
        testing::ChannelHandlerGuard guard(
            answering(ChannelReply::success(QStringList { QStringLiteral(".a"), QStringLiteral("b") })));
        // The names arrive as a list and are handed on as a set, so their order is lost.
        EXPECT_EQ(testing::awaitTask(hiddenFileNames(QStringLiteral("/f"))),
            (QSet<QString> { QStringLiteral(".a"), QStringLiteral("b") }));
    }
    {
        testing::ChannelHandlerGuard guard(answering(ChannelReply::success(QStringLiteral("Ym9va21hcms="))));
        EXPECT_EQ(testing::awaitTask(createBookmark(QStringLiteral("/f"))), QStringLiteral("Ym9va21hcms="));
    }
    {
        testing::ChannelHandlerGuard guard(answering(ChannelReply::success(true)));
        EXPECT_TRUE(testing::awaitTask(isHiddenFile(QStringLiteral("/f/.a"))));
        EXPECT_TRUE(testing::awaitTask(launchAtLoginIsEnabled()));
    }
}

TEST(PlatformChannelClient, ResolvedBookmarkNeedsPathAndDataAndDefaultsItsFlags)
{
    const QVariantMap full { { QStringLiteral("path"), QStringLiteral("/srv/share") },
        { QStringLiteral("bookmarkData"), QStringLiteral("QUJD") }, { QStringLiteral("accessStarted"), true },
        { QStringLiteral("stale"), true } };
    const auto resolve = [](const QVariantMap& answer) {
        // The guard lives until the lambda returns, by which time awaitTask has already finished
        // the call.
        testing::ChannelHandlerGuard guard(answering(ChannelReply::success(answer)));
        return testing::awaitTask(resolveBookmark(QStringLiteral("QUJD")));
    };

    EXPECT_EQ(resolve(full),
        (ResolvedBookmark { QStringLiteral("/srv/share"), QStringLiteral("QUJD"), true, true }));
    QVariantMap withoutFlags = full;
    withoutFlags.remove(QStringLiteral("stale"));
    // One flag is now absent and the other is present but null; both have to read as false.
    withoutFlags.insert(QStringLiteral("accessStarted"), QVariant());
    EXPECT_EQ(resolve(withoutFlags),
        (ResolvedBookmark { QStringLiteral("/srv/share"), QStringLiteral("QUJD"), false, false }));
    for (const char* required : { "path", "bookmarkData" }) {
        QVariantMap lacking = full;
        lacking.remove(QString::fromLatin1(required));
        // An answer that lacks its path or its data counts as no bookmark, and not as a type
        // error.
        EXPECT_EQ(resolve(lacking), std::nullopt) << required;
    }
}

TEST(PlatformChannelClient, AnswersOfAnotherTypeFail)
{
    // QVariant could turn 42 into the text "42" or into true, so these calls throw only because
    // the client checks the type of an answer before using it.
    testing::ChannelHandlerGuard guard(answering(ChannelReply::success(42)));
    EXPECT_THROW(testing::awaitTask(createBookmark(QStringLiteral("/a"))), PlatformAnswerTypeError);
    EXPECT_THROW(testing::awaitTask(isHiddenFile(QStringLiteral("/a"))), PlatformAnswerTypeError);
    EXPECT_THROW(testing::awaitTask(hiddenFileNames(QStringLiteral("/a"))), PlatformAnswerTypeError);
    EXPECT_THROW(testing::awaitTask(resolveBookmark(QStringLiteral("QUJD"))), PlatformAnswerTypeError);

    // This guard replaces the handler above while it lives. One element that is not text makes the
    // whole list fail; it is not skipped to give a set with just ".a".
    testing::ChannelHandlerGuard listGuard(
        answering(ChannelReply::success(QVariantList { QStringLiteral(".a"), 3 })));
    EXPECT_THROW(testing::awaitTask(hiddenFileNames(QStringLiteral("/a"))), PlatformAnswerTypeError);
}

TEST(PlatformChannelClient, PlatformErrorsAndMissingImplementationsPassToTheCaller)
{
    {
        testing::ChannelHandlerGuard guard(answering(ChannelReply::failure(
            QStringLiteral("directory-read-failed"), QStringLiteral("Not a directory"))));
        try {
            testing::awaitTask(hiddenFileNames(QStringLiteral("/a")));
            FAIL() << "no platform error";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.code(), QStringLiteral("directory-read-failed"));
            EXPECT_EQ(error.message(), QStringLiteral("Not a directory"));
            EXPECT_FALSE(error.details().isValid());
        }
        // resolveBookmark answers nullopt for an incomplete result, but a platform error still
        // reaches its caller.
        EXPECT_THROW(testing::awaitTask(resolveBookmark(QStringLiteral("QUJD"))), PlatformError);
    }
    {
        testing::ChannelHandlerGuard guard(answering(ChannelReply::notImplemented()));
        EXPECT_THROW(testing::awaitTask(isHiddenFile(QStringLiteral("/a"))), MissingImplementationError);
    }
    // With no handler on the channel, the caller sees the same exception as for a method the
    // handler does not know.
    testing::ChannelHandlerGuard guard(nullptr);
    EXPECT_THROW(testing::awaitTask(createBookmark(QStringLiteral("/a"))), MissingImplementationError);
}

TEST(PlatformChannelClient, TrashCompletesOnlyOnTrue)
{
    // The lambda gives back nothing: moveEntryToTrash reports success by returning and failure by
    // throwing.
    const auto trash = [](ChannelReply reply) {
        testing::ChannelHandlerGuard guard(answering(std::move(reply)));
        testing::awaitTask(moveEntryToTrash(QStringLiteral("/srv/share/old.txt")));
    };
    EXPECT_NO_THROW(trash(ChannelReply::success(true)));
    EXPECT_THROW(trash(ChannelReply::success(false)), TrashUnavailableError);
    EXPECT_THROW(trash(ChannelReply::success()), TrashUnavailableError);
    // The text "true" would convert to a true bool, but the item counts as trashed only on a real
    // one.
    EXPECT_THROW(trash(ChannelReply::success(QStringLiteral("true"))), TrashUnavailableError);
    EXPECT_THROW(trash(ChannelReply::failure(QStringLiteral("trash-unavailable"))), TrashUnavailableError);
    // The error code makes no difference here: a platform error becomes TrashUnavailableError
    // whatever its code. A missing implementation remains an exception of its own, so callers can
    // tell the two apart.
    EXPECT_THROW(trash(ChannelReply::failure(QStringLiteral("bad-arguments"))), TrashUnavailableError);
    EXPECT_THROW(trash(ChannelReply::notImplemented()), MissingImplementationError);
}

TEST(PlatformChannelClient, OpenAndRevealAnswerTrueOnlyForTrueInTime)
{
    using Operation = QCoro::Task<bool> (*)(QString, std::chrono::milliseconds);
    // Both functions share one signature and must treat replies alike, so the same checks run on
    // each.
    for (const Operation operation : { Operation(&openLocalFile), Operation(&revealInFinder) }) {
        // Default arguments are lost when a function is called through a pointer, so the usual
        // limit is repeated here.
        const auto run = [&](std::shared_ptr<ScriptedHandler> handler,
                             std::chrono::milliseconds limit = kOpenAnswerLimit) {
            testing::ChannelHandlerGuard guard(std::move(handler));
            return testing::awaitTask(operation(QStringLiteral("/srv/share/a.txt"), limit));
        };
        EXPECT_TRUE(run(answering(ChannelReply::success(true))));
        EXPECT_FALSE(run(answering(ChannelReply::success(false))));
        EXPECT_FALSE(run(answering(ChannelReply::success())));
        // A platform error is reported as false, while a missing implementation still throws.
        EXPECT_FALSE(run(answering(ChannelReply::failure(
            QStringLiteral("badArguments"), QStringLiteral("openFile requires a non-empty path")))));
        EXPECT_THROW(run(answering(ChannelReply::notImplemented())), MissingImplementationError);

        // A late answer: false at the limit; the call runs on and its answer is dropped.
        const auto slow = std::make_shared<ScriptedHandler>(ChannelReply::success(true), 300ms);
        // The limit of 50 ms ends the wait long before the handler's 300 ms are over, so the
        // answer is false while lateAnswers is still 0. The test keeps its own pointer to the
        // handler in order to read the counter after the guard has gone.
        EXPECT_FALSE(run(slow, 50ms));
        EXPECT_EQ(slow->lateAnswers, 0);
        // Waiting for the late answer also lets the leftover call finish inside this test.
        EXPECT_TRUE(testing::spinUntil([&] { return slow->lateAnswers == 1; }));
        // An answer after 20 ms is well within 2000 ms, so being delayed does not by itself make
        // the result false.
        EXPECT_TRUE(run(std::make_shared<ScriptedHandler>(ChannelReply::success(true), 20ms), 2000ms));
    }
}

TEST(PlatformChannelClient, WindowOnTopAsksTheShellOnlyForAVisibleWindow)
{
    QWindow window;
    const auto handler = answering(ChannelReply::success(true));
    testing::ChannelHandlerGuard guard(handler);

    EXPECT_FALSE(testing::awaitTask(isWindowOnTop(&window)));
    EXPECT_FALSE(testing::awaitTask(isWindowOnTop(nullptr)));
    // Qt counts a minimized window as visible, so the client has to look at the window's state as
    // well as its visibility.
    window.showMinimized();
    EXPECT_FALSE(testing::awaitTask(isWindowOnTop(&window)));
    // The three answers above came without a request. The scripted handler would have answered
    // true, so false also shows that it was not asked.
    EXPECT_TRUE(handler->calls.isEmpty());

    window.showNormal();
    ASSERT_TRUE(window.isVisible());
    EXPECT_TRUE(testing::awaitTask(isWindowOnTop(&window)));
    EXPECT_EQ(handler->calls.size(), 1);

    // When the shell gives no usable answer, whether through a missing method, an error or a
    // number instead of a bool, the client falls back on the window's own active state and does
    // not throw.
    for (ChannelReply failing : { ChannelReply::notImplemented(), ChannelReply::failure(QStringLiteral("x")),
             ChannelReply::success(7) }) {
        testing::ChannelHandlerGuard failingGuard(answering(failing));
        // Compared with isActive() and not with a fixed value, since whether the window gets the
        // focus depends on the window system the test runs on.
        EXPECT_EQ(testing::awaitTask(isWindowOnTop(&window)), window.isActive());
    }
}

} // namespace
} // namespace wendaro
