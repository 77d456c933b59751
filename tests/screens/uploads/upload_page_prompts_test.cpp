/*
 * Checks what an upload page's prompts show to the person, what they ask and what they leave to
 * the log. The prompts run against a real navigator and snack bar with no window, and a plain
 * QObject stands in for the page because only its lifetime matters here. Failures are handed over
 * as exception pointers, so each table of cases mixes exception types to show that the type
 * decides the outcome as well as the text.
 */
#include "hosting/files/file_host_error.h"
#include "screens/common/confirm_dialog.h"
#include "screens/common/text_prompt_dialog.h"
#include "screens/uploads/upload_page_prompts.h"
#include "support/await_task.h"
#include "support/captured_log.h"
#include "support/test_env.h"
#include "transfers/api/remote_api_exception.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace wendaro {
namespace {

using namespace wendaro::testing;

TEST(UploadPagePrompts, AFailureShowsThePersonsTextAndLogsItsDetail)
{
    // The shown and logged texts are kept apart because they may differ: a host's answer shows its
    // message and logs its code, a file error uses its code for both, and an internal failure
    // shows only a general word while its detail goes to the log.
    struct Case {
        const char* name;
        std::exception_ptr failure;
        QString shown;
        QString logged;
    };
    const Case cases[] = {
        { "a host's answer", std::make_exception_ptr(RemoteApiException("entry-exists", "Exists")),
            QStringLiteral("Exists"), QStringLiteral("entry-exists") },
        { "this computer's file error", std::make_exception_ptr(FileHostError("entry-busy")),
            QStringLiteral("entry-busy"), QStringLiteral("entry-busy") },
        { "an internal failure", std::make_exception_ptr(std::runtime_error("stream index out of range")),
            QStringLiteral("Error"), QStringLiteral("stream index out of range") },
    };
    AppNavigator navigator;
    SnackBarService snackBar;
    QObject page;
    UploadPagePrompts prompts(&page, &navigator, &snackBar, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log and a closed snack bar for each case, so that nothing left by the case before
        // can satisfy this one.
        CapturedLog log;
        snackBar.close();
        prompts.showError(c.failure);
        EXPECT_TRUE(snackBar.isError());
        EXPECT_EQ(snackBar.message(), c.shown);
        EXPECT_TRUE(log.has({ "Renaming or deleting an uploaded file failed", c.logged }))
            << log.text().toStdString();
    }
}

TEST(UploadPagePrompts, APageGoneWhileItsPromptIsOpenShowsAndAsksNothingMore)
{
    AppNavigator navigator;
    SnackBarService snackBar;
    // On the heap so that the test can destroy the page while its prompt is still open.
    auto page = std::make_unique<QObject>();
    UploadPagePrompts prompts(page.get(), &navigator, &snackBar, false);
    QList<QPointer<AppRoute>> opened;
    QObject::connect(&navigator, &AppNavigator::routeOpened, &navigator,
        [&opened](AppRoute* route) { opened.append(route); });

    // The question starts here but is not awaited yet; its task is kept so that the answer can be
    // read after the page has gone.
    auto asking
        = prompts.promptText(QStringLiteral("Rename"), QStringLiteral("a.bin"), QStringLiteral("New name"));
    ASSERT_TRUE(spinUntil([&] { return !opened.isEmpty(); }));
    auto* prompt = qobject_cast<TextPromptDialogState*>(opened.first()->state());
    ASSERT_TRUE(prompt);
    // The page goes first and the person answers afterwards. The dialog's state does not depend on
    // the page, so the open question still returns the text typed.
    page.reset();
    prompt->setText(QStringLiteral("b.bin"));
    prompt->submit();
    EXPECT_EQ(runTask(std::move(asking)), QStringLiteral("b.bin"));

    // The rename that follows fails: the person does not see it, the log does.
    CapturedLog log;
    prompts.showError(std::make_exception_ptr(RemoteApiException("entry-exists", "Exists")));
    EXPECT_FALSE(snackBar.visible());
    EXPECT_TRUE(log.has({ "Renaming or deleting an uploaded file failed", "entry-exists" }));

    // Nothing more is asked: each question answers as a dismissed dialog.
    EXPECT_FALSE(runTask(prompts.confirm(QStringLiteral("Cancel upload?"), QString(), {})));
    EXPECT_EQ(runTask(prompts.askOverwrite(QStringLiteral("a.bin"))), std::nullopt);
    EXPECT_EQ(runTask(prompts.promptText(QStringLiteral("Rename"), QStringLiteral("b.bin"), QString())),
        std::nullopt);
    // Still only the first prompt: the three questions above were answered without opening a
    // dialog.
    EXPECT_EQ(opened.size(), 1);
}

TEST(UploadPagePrompts, OnlyThisComputersOwnSourceRetriesItsTrashFailureWithTheFixedToken)
{
    // A token is expected only when the source is local, the exception is a FileHostError and its
    // code is the trash one. Whether it is a local file error depends on the exception type alone:
    // the third case is one although its source is a host, and the last is not although its text
    // is the same.
    struct Case {
        const char* name;
        bool localSource;
        std::exception_ptr failure;
        std::optional<QString> token;
        bool localFileError;
    };
    const Case cases[] = {
        { "this computer's trash", true, std::make_exception_ptr(FileHostError("trash-unavailable")),
            QStringLiteral("kjyus-akpgeyxzj"), true },
        { "another file error here", true, std::make_exception_ptr(FileHostError("entry-busy")), std::nullopt,
            true },
        { "a host's source with a local-looking failure", false,
            std::make_exception_ptr(FileHostError("trash-unavailable")), std::nullopt, true },
        { "anything else", true, std::make_exception_ptr(std::runtime_error("trash-unavailable")),
            std::nullopt, false },
    };
    AppNavigator navigator;
    SnackBarService snackBar;
    QObject page;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case because the kind of source is fixed at construction.
        const UploadPagePrompts prompts(&page, &navigator, &snackBar, c.localSource);
        EXPECT_EQ(prompts.localTrashRetryToken(c.failure), c.token);
        EXPECT_EQ(prompts.isLocalFileError(c.failure), c.localFileError);
    }
}

} // namespace
} // namespace wendaro
