// The upload page of one instance sending local files into a shared folder of a second real
// instance on loopback, the conflict question answered through its dialog.

#include "core/platform/linux_platform_services.h"
#include "core/settings/settings_notifier.h"
#include "discovery/pairing/client_paired_connection.h"
#include "e2e/two_instances.h"
#include "hosting/roots/shared_folder_editing.h"
#include "screens/common/overwrite_conflict_dialog.h"
#include "screens/uploads/upload_page_opener.h"
#include "screens/uploads/upload_page_state.h"
#include "transfers/uploads/local_path_upload_file.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QPointer>
#include <QTimer>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// A file that cannot be opened reads as "<missing>", so a comparison tells an absent file from an
// empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Both instances are members, so their servers have been started before the constructor body
// shares the folder and pairs them.
struct UploadPageTwoInstances : ::testing::Test {
    UploadPageTwoInstances()
    {
        macosChannel().setHandler(std::make_shared<LinuxPlatformServices>());
        shared = testRoot() + QStringLiteral("/page-host");
        QDir().mkpath(shared);
        // The folder is shared before the session is opened, because the test takes it as
        // session->roots[0].
        runVoidTask(addSharedFolderPath(b.container->read(settingsProvider), shared));
        session = pairAndConnect(a, b);
        EXPECT_TRUE(session);
    }

    Instance a { clientSideIdentity(), QStringLiteral("Laptop"), 41296 };
    Instance b { hostSideIdentity(), QStringLiteral("Desktop"), 41297 };
    QString shared;
    std::optional<BrowseSession> session;
};

TEST_F(UploadPageTwoInstances, NoToTheConflictQuestionMakesTheHostKeepBoth)
{
    ASSERT_TRUE(session);
    const QString folder = shared + QStringLiteral("/inbox");
    ASSERT_TRUE(writeFile(folder + "/report.txt", "the host's report"));
    const QString local = testRoot() + QStringLiteral("/to-send");
    ASSERT_TRUE(writeFile(local + "/report.txt", "my report"));
    ASSERT_TRUE(writeFile(local + "/notes.txt", "my notes"));
    QList<UploadSourceFilePtr> files;
    // The order counts: the checks below expect result[0] to be the report and result[1] the
    // notes.
    for (const char* name : { "report.txt", "notes.txt" })
        files.append(runTask(makeLocalPathUploadFile(local + QLatin1Char('/') + QLatin1String(name))));

    AppNavigator navigator;
    SnackBarService snackBar;
    QStringList asked;
    // Plays the user at the dialog. The answer waits for a zero timer, so it is given from the
    // event loop and not while the navigator is still announcing the route; the QPointer covers a
    // dialog that is gone by then.
    QObject::connect(&navigator, &AppNavigator::routeOpened, &navigator, [&](AppRoute* route) {
        auto* conflict = qobject_cast<OverwriteConflictDialogState*>(route->state());
        if (!conflict)
            return;
        asked.append(conflict->names());
        const QPointer<OverwriteConflictDialogState> answer = conflict;
        QTimer::singleShot(0, [answer] {
            if (answer)
                answer->keepBoth();
        });
    });
    std::optional<QList<FileEntryDto>> result;
    // Starts the page without waiting for it, since the task ends only once the page is closed.
    // The task and the pointer are parameters and not captures: parameters live in the coroutine's
    // frame, while the temporary lambda is gone after this statement.
    [](QCoro::Task<QList<FileEntryDto>> opening, std::optional<QList<FileEntryDto>>* into)
        -> QCoro::Task<void> { *into = co_await opening; }(
            openUploadPage(*a.container, navigator, snackBar,
                UploadQueueTarget { session->source, session->roots[0], QStringLiteral("inbox"), true, {} },
                files),
            &result);
    // The coroutine has run up to its first suspension by now, so the page is already the
    // navigator's top route.
    const QPointer<UploadPageState> page = qobject_cast<UploadPageState*>(navigator.top()->state());
    ASSERT_TRUE(page);
    page->firstFrameShown();
    ASSERT_TRUE(spinUntil([&] { return page && page->bottomAction() == UploadPageState::BottomAction::done; },
        std::chrono::seconds(60)));
    // One question naming one file: notes.txt has no namesake in the inbox.
    EXPECT_EQ(asked, QStringList { "report.txt" });
    EXPECT_FALSE(snackBar.visible());
    page->close();
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));

    ASSERT_EQ(result->size(), 2);
    // The host picks the free name, so the test only asks that it differs and keeps the ending.
    const QString kept = (*result)[0].name;
    EXPECT_NE(kept, QStringLiteral("report.txt"));
    EXPECT_TRUE(kept.endsWith(QStringLiteral(".txt"))) << kept.toStdString();
    EXPECT_EQ((*result)[1].name, QStringLiteral("notes.txt"));
    EXPECT_EQ((*result)[0].relativePath, QStringLiteral("inbox/") + kept);
    EXPECT_EQ(readFile(folder + "/report.txt"), "the host's report");
    EXPECT_EQ(readFile(folder + QLatin1Char('/') + kept), "my report");
    EXPECT_EQ(readFile(folder + "/notes.txt"), "my notes");
    // The old report, the kept copy and the notes make 3; hidden files are listed too, so a
    // leftover partial file would raise the count.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
    // The files stay where they were on this computer.
    EXPECT_EQ(readFile(local + "/report.txt"), "my report");
}

} // namespace
} // namespace wendaro
