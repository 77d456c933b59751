// The upload queue of one instance sending into a shared folder of a second real instance
// on loopback: conflict decisions, a cancel by the receiving host mid-send, and cancel-all.

#include "core/platform/linux_platform_services.h"
#include "core/settings/settings_notifier.h"
#include "discovery/pairing/client_paired_connection.h"
#include "e2e/two_instances.h"
#include "hosting/roots/shared_folder_editing.h"
#include "hosting/routes/files_api_controller.h"
#include "hosting/uploads/active_uploads_notifier.h"
#include "transfers/uploads/upload_queue.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <QDir>
#include <QSet>
#include <QTimer>
#include <QUuid>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// Content given out in pieces with a pause between them, so that a test can act while the
// body is on its way.
class PacedUploadFile : public UploadSourceFile {
public:
    PacedUploadFile(QString name, QByteArray data, int pauseMs)
        : m_id(QUuid::createUuid().toString(QUuid::WithoutBraces))
        , m_name(std::move(name))
        , m_data(std::move(data))
        , m_pauseMs(pauseMs)
    {
    }
    // The id is made once per object, so two files of the same name and content still differ by
    // it.
    QString id() const override { return m_id; }
    QString name() const override { return m_name; }
    qint64 size() const override { return m_data.size(); }
    std::optional<QString> mimeType() const override { return QStringLiteral("text/plain"); }
    std::optional<qint64> modifiedMs() const override { return std::nullopt; }
    // Each call gives a new stream that starts at the first byte, with its own position.
    std::unique_ptr<ByteStream> openRead() const override
    {
        return std::make_unique<Stream>(m_data, m_pauseMs);
    }
    // With no local path to offer, the content can only be had through openRead, which is where
    // the pauses are.
    std::optional<QString> localFile() const override { return std::nullopt; }
    QCoro::Task<void> release() override { co_return; }

private:
    // Gives the data in pieces of 16 KiB. A file of 1 MiB makes 64 pieces with 63 pauses between
    // them, so at 30 ms it takes at least 1.89 seconds to send, which is the time a test has to
    // step in.
    class Stream : public ByteStream {
    public:
        Stream(QByteArray data, int pauseMs)
            : m_data(std::move(data))
            , m_pauseMs(pauseMs)
        {
        }
        QCoro::Task<std::optional<QByteArray>> next() override
        {
            // The end is told by nullopt and not by an empty piece; empty data ends on the first
            // call.
            if (m_at >= m_data.size())
                co_return std::nullopt;
            // The first piece goes out without a pause, so the host hears of a file early and the
            // waiting falls in the middle of its body.
            if (m_pauseMs > 0 && m_at > 0) {
                QTimer pause;
                pause.setSingleShot(true);
                pause.start(m_pauseMs);
                co_await pause;
            }
            // The last piece may be shorter than 16 KiB; advancing by its real size makes m_at
            // land exactly on the end.
            const QByteArray chunk = m_data.mid(m_at, 16 * 1024);
            m_at += chunk.size();
            co_return chunk;
        }
        QCoro::Task<void> close() override { co_return; }

    private:
        QByteArray m_data;
        int m_pauseMs;
        qsizetype m_at = 0;
    };

    QString m_id;
    QString m_name;
    QByteArray m_data;
    int m_pauseMs;
};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Sorted so that lists can be compared directly. Hidden files are included, so a partial file left
// under a hidden name would show up in the checks.
QStringList filesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Instance a sends and instance b receives. The tests set overwriteAnswer before a batch, and read
// back what the prompts, the keep-awake hook and the host's upload list have recorded in the
// members below.
struct UploadQueueTwoInstances : ::testing::Test {
    // The page of these runs only answers the overwrite question, from the test; nothing
    // else is asked of it.
    class OverwriteAnswers final : public UploadQueuePrompts {
    public:
        explicit OverwriteAnswers(UploadQueueTwoInstances& test)
            : m_test(test)
        {
        }
        // Records the question, then gives the answer the test has set at that moment: true
        // replaces, false keeps both, and nullopt calls the batch off.
        QCoro::Task<std::optional<bool>> askOverwrite(QString names) override
        {
            m_test.askedNames.append(names);
            const std::optional<bool> answer = m_test.overwriteAnswer;
            co_return answer;
        }
        QCoro::Task<bool> confirm(QString, QString, CancelTokenPtr) override { co_return false; }
        QCoro::Task<std::optional<QString>> promptText(QString, QString, QString) override
        {
            co_return std::nullopt;
        }
        void showError(std::exception_ptr) override { }
        std::optional<QString> localTrashRetryToken(std::exception_ptr) const override
        {
            return std::nullopt;
        }
        bool isLocalFileError(std::exception_ptr) const override { return false; }

    private:
        UploadQueueTwoInstances& m_test;
    };

    UploadQueueTwoInstances()
    {
        macosChannel().setHandler(std::make_shared<LinuxPlatformServices>());
        shared = testRoot() + QStringLiteral("/upload-host");
        QDir().mkpath(shared);
        // Sharing comes before pairing and connecting, as queueInto aims at session->roots[0].
        runVoidTask(addSharedFolderPath(b.container->read(settingsProvider), shared));
        session = pairAndConnect(a, b);
        EXPECT_TRUE(session);
        // Collects the names of files that have got past queued on the host. They stay in the set
        // after the host drops the upload from its state, and repeated change signals add nothing,
        // so the size counts distinct files.
        QObject::connect(&b.container->read(activeUploadsProvider), &ActiveUploadsNotifier::changed, [this] {
            for (const ActiveUpload& upload : b.container->read(activeUploadsProvider).state())
                for (const ActiveUploadFile& file : upload.files)
                    if (file.status != ActiveUploadFileStatus::queued)
                        receivedByHost.insert(file.name);
        });
    }

    // The destination folder is made directly on the host's disk, and each test uses its own, so
    // the files of one test cannot conflict with those of another.
    std::shared_ptr<UploadQueue> queueInto(const QString& folder, QList<UploadSourceFilePtr> files)
    {
        QDir().mkpath(shared + QLatin1Char('/') + folder);
        UploadQueueTarget target { session->source, session->roots[0], folder, true, {} };
        UploadQueueOptions options;
        options.keepAwake = [this](bool on) { keepAwake.append(on); };
        return makeUploadQueue(target, std::make_shared<OverwriteAnswers>(*this), options, files);
    }

    // Without a size, the content is "new " and the name, such as "new a.txt", which tells it from
    // the host's old files. With a size, it is the name's first letter repeated, so a.txt of 1 MiB
    // is 1048576 times "a".
    static QList<UploadSourceFilePtr> fiveFiles(int pauseMs = 0, qsizetype size = 0)
    {
        QList<UploadSourceFilePtr> files;
        // e.txt has to stay last: it is the file the cancel tests expect to be waiting while four
        // others are in flight.
        for (const char* name : { "a.txt", "b.txt", "c.txt", "d.txt", "e.txt" }) {
            const QByteArray data = size > 0 ? QByteArray(size, name[0]) : QByteArray("new ") + name;
            files.append(std::make_shared<PacedUploadFile>(QString::fromLatin1(name), data, pauseMs));
        }
        return files;
    }

    Instance a { clientSideIdentity(), QStringLiteral("Laptop"), 41294 };
    // B's files API, kept to play its user cancelling an incoming upload.
    std::shared_ptr<FilesApiController> hostApi;
    // hostApi stays declared above b, because the factory given here writes to it and may run
    // while b's constructor starts the server. Declared below, it would be initialised after that
    // and lose the pointer.
    Instance b { hostSideIdentity(), QStringLiteral("Desktop"), 41295,
        { filesApiFactoryProvider.overrideWithValue(
            std::make_shared<FilesApiFactory>([this](ServerContext context) {
                std::shared_ptr<FilesApiRoutes> api = hostFilesApi(context);
                // The cast gives null when the routes are of another class; the test that uses
                // hostApi asserts it first.
                hostApi = std::dynamic_pointer_cast<FilesApiController>(api);
                return api;
            })) } };
    QString shared;
    std::optional<BrowseSession> session;
    std::optional<bool> overwriteAnswer;
    QStringList askedNames;
    QList<bool> keepAwake;
    QSet<QString> receivedByHost;
};

TEST_F(UploadQueueTwoInstances, ConflictDecisionsGiveTheHostWhatTheyPromise)
{
    ASSERT_TRUE(session);
    struct Case {
        const char* folder;
        std::optional<bool> answer;
    };
    // Each answer gets its own folder, so every round starts from just the two old files.
    const Case cases[] = { { "replace", true }, { "keep", false }, { "cancel", std::nullopt } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString folder = shared + QLatin1Char('/') + QLatin1String(c.folder);
        ASSERT_TRUE(writeFile(folder + "/a.txt", "old a"));
        ASSERT_TRUE(writeFile(folder + "/b.txt", "old b"));
        askedNames.clear();
        overwriteAnswer = c.answer;
        std::shared_ptr<UploadQueue> queue = queueInto(QLatin1String(c.folder), fiveFiles());
        runVoidTask(queue->runUploadBatch(), std::chrono::seconds(60));
        // A single entry means the question came once for the whole batch, with the two
        // conflicting names joined by a line break; c, d and e are not mentioned.
        EXPECT_EQ(askedNames, QStringList { "a.txt\nb.txt" });
        // Dismissing the question cancels all five files, also the three without a conflict, and
        // the folder stays as it was.
        if (!c.answer) {
            for (const UploadItemPtr& item : queue->items())
                EXPECT_EQ(item->status, UploadItemStatus::canceled);
            EXPECT_EQ(filesIn(folder), (QStringList { "a.txt", "b.txt" }));
            EXPECT_EQ(readFile(folder + "/a.txt"), "old a");
            continue;
        }
        for (const UploadItemPtr& item : queue->items())
            EXPECT_EQ(item->status, UploadItemStatus::uploaded) << item->source->name().toStdString();
        EXPECT_EQ(readFile(folder + "/e.txt"), "new e.txt");
        if (*c.answer) {
            EXPECT_EQ(filesIn(folder), (QStringList { "a.txt", "b.txt", "c.txt", "d.txt", "e.txt" }));
            EXPECT_EQ(readFile(folder + "/a.txt"), "new a.txt");
        } else {
            // Two old files and five new ones make 7, as the new a.txt and b.txt are stored under
            // other names.
            EXPECT_EQ(filesIn(folder).size(), 7);
            EXPECT_EQ(readFile(folder + "/a.txt"), "old a");
            // items()[0] is a.txt, the first of fiveFiles; its targetName is the name it was
            // really stored under.
            const QString kept = *queue->items()[0]->targetName;
            EXPECT_NE(kept, QStringLiteral("a.txt"));
            EXPECT_EQ(readFile(folder + QLatin1Char('/') + kept), "new a.txt");
        }
    }
    // Three batches ran but only two pairs were recorded: the batch called off at the question
    // never asked to keep the computer awake.
    EXPECT_EQ(keepAwake, (QList<bool> { true, false, true, false }));
}

TEST_F(UploadQueueTwoInstances, TheHostCancellingMidSendCancelsTheOthersAsCanceledByTheReceiver)
{
    ASSERT_TRUE(session);
    std::shared_ptr<UploadQueue> queue = queueInto(QStringLiteral("host-cancel"), fiveFiles(30, 1024 * 1024));
    // The task is held and not awaited, so the test can act while files are being sent; it is
    // awaited further down.
    auto run = queue->runUploadBatch();
    // Two files past queued show that the host is in the middle of receiving, with the pauses
    // leaving time for its cancel.
    ASSERT_TRUE(spinUntil([&] { return receivedByHost.size() >= 2; }, std::chrono::seconds(30)));
    ASSERT_TRUE(queue->sessionId());
    ASSERT_TRUE(hostApi);
    EXPECT_TRUE(runTask(hostApi->uploads().cancelUploadSession(*queue->sessionId())));
    runVoidTask(std::move(run), std::chrono::seconds(60));
    EXPECT_TRUE(queue->receiverCanceled());
    for (const UploadItemPtr& item : queue->items()) {
        EXPECT_EQ(item->status, UploadItemStatus::canceled) << item->source->name().toStdString();
        // A cancel by the receiver is an outcome and not a failure, so no item carries an error
        // text.
        EXPECT_FALSE(item->error) << item->error.value_or(QString()).toStdString();
    }
    EXPECT_TRUE(filesIn(shared + "/host-cancel").isEmpty());
}

TEST_F(UploadQueueTwoInstances, CancelAllSendsNothingMore)
{
    ASSERT_TRUE(session);
    std::shared_ptr<UploadQueue> queue = queueInto(QStringLiteral("cancel-all"), fiveFiles(30, 1024 * 1024));
    auto run = queue->runUploadBatch();
    // Four transfers in flight leave the fifth file waiting. Asking also for a name on the host's
    // side makes sure that content has begun to arrive before the cancel.
    ASSERT_TRUE(spinUntil([&] { return queue->transfersInFlight() == 4 && !receivedByHost.isEmpty(); },
        std::chrono::seconds(30)));
    queue->cancelAllUploads();
    runVoidTask(std::move(run), std::chrono::seconds(60));
    const QSet<QString> seen = receivedByHost;
    for (const UploadItemPtr& item : queue->items())
        EXPECT_EQ(item->status, UploadItemStatus::canceled) << item->source->name().toStdString();
    // The fifth file waited for a worker: the host never saw its content.
    EXPECT_FALSE(seen.contains(QStringLiteral("e.txt")));
    // The condition is never true, so this just runs the event loop for half a second; anything
    // still arriving would be added to receivedByHost and differ from the copy.
    spinUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(receivedByHost, seen);
    EXPECT_TRUE(filesIn(shared + "/cancel-all").isEmpty());
}

TEST_F(UploadQueueTwoInstances, AQueueWhosePageWentAwayMidSendLeavesTheHostNothing)
{
    ASSERT_TRUE(session);
    std::shared_ptr<UploadQueue> queue = queueInto(QStringLiteral("page-gone"), fiveFiles(30, 1024 * 1024));
    auto run = queue->runUploadBatch();
    ASSERT_TRUE(spinUntil([&] { return queue->transfersInFlight() == 4 && !receivedByHost.isEmpty(); },
        std::chrono::seconds(30)));
    // Disposing stands for the page going away: no cancel is asked for, yet the run must still
    // come to its end with all items canceled.
    queue->dispose();
    runVoidTask(std::move(run), std::chrono::seconds(60));
    for (const UploadItemPtr& item : queue->items())
        EXPECT_EQ(item->status, UploadItemStatus::canceled) << item->source->name().toStdString();
    // The wake lock is given back even though the queue was disposed in mid-send.
    EXPECT_EQ(keepAwake, (QList<bool> { true, false }));
    // The host dropped the session and never saw the fifth file.
    EXPECT_TRUE(spinUntil([&] { return b.container->read(activeUploadsProvider).state().isEmpty(); },
        std::chrono::seconds(30)));
    // Copied only after the host's upload list has emptied, so the half second that follows looks
    // for files arriving after the session was dropped.
    const QSet<QString> seen = receivedByHost;
    EXPECT_FALSE(seen.contains(QStringLiteral("e.txt")));
    spinUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(receivedByHost, seen);
    EXPECT_TRUE(filesIn(shared + "/page-gone").isEmpty());
}

} // namespace
} // namespace wendaro
