/*
 * Drives uploads through the files API from prepare to content to cancel or expiry, and checks
 * what is left behind after each way an upload can end. A prepare reserves the target names and
 * creates one temporary file for each announced file; a content request then fills one of them and
 * commits it under its target name. Most tests therefore look at four things together: the answer,
 * the names in the folder, the controller's sessions and reservations, and the list of active
 * uploads. Bodies that pause and file systems that fail let a test stop a reception at a chosen
 * point and act while it is open.
 */
#include "hosting/files/faulty_file_system.h"
#include "hosting/files/os_error_map.h"
#include "hosting/routes/files_api_fixture.h"

#include <cerrno>
#include <condition_variable>
#include <limits>
#include <mutex>

using namespace wendaro;
using namespace wendaro::testing;

namespace {

// A body that hands out its chunks, then (unless told to end or fail there) waits until the
// test releases more or the receiver closes it.
class GatedBody : public HttpRequestBody {
public:
    // With failAtGate the body throws once its chunks are used up, where it would otherwise wait.
    explicit GatedBody(QList<QByteArray> chunks, bool failAtGate = false)
        : m_chunks(std::move(chunks))
        , m_failAtGate(failAtGate)
    {
    }

    QCoro::Task<std::optional<QByteArray>> readChunk() override
    {
        // With the chunks {"ab"}, the first read returns "ab" and the second arrives here and
        // waits. A body that was released before it ran dry passes straight through to its end.
        if (!m_closed && m_chunks.isEmpty() && !m_released) {
            if (m_failAtGate) {
                throw RequestBodyError("connection dropped");
            }
            // Tests spin on this flag: once it is set, the receiver has taken all chunks handed
            // out so far and asked for more.
            waiting = true;
            // The wait is on a copy held by the coroutine itself; complete() on the member has to
            // reach it, so both must stand for one signal.
            const CompletionSignal gate = m_gate;
            co_await gate;
            waiting = false;
        }
        // Reached again after the wait. A close wins over chunks that are still queued, so a
        // closed body ends even if the test has added more.
        if (m_closed || m_chunks.isEmpty()) {
            co_return std::nullopt;
        }
        co_return m_chunks.takeFirst();
    }

    void close() override
    {
        m_closed = true;
        // Wakes a reader that is suspended at the gate; without this a canceled reception would
        // wait there for good.
        m_gate.complete();
    }

    // False for a body that was closed before its release, even when it has no chunks left.
    bool isComplete() const override { return m_released && m_chunks.isEmpty(); }

    void release(QList<QByteArray> rest)
    {
        // The chunks and the flag are set before the gate opens, so the woken reader finds them.
        // An empty list releases the body with nothing more to come.
        m_chunks += rest;
        m_released = true;
        m_gate.complete();
    }

    bool waiting = false;

private:
    QList<QByteArray> m_chunks;
    bool m_failAtGate;
    bool m_closed = false;
    bool m_released = false;
    CompletionSignal m_gate;
};

// The real file system, except that every write waits until the test lets it go on and then
// fails with the given error.
class HeldWriteFileSystem : public HostFileSystem {
public:
    explicit HeldWriteFileSystem(int error)
        : m_error(error)
    {
    }
    ~HeldWriteFileSystem() override { letGo(); }

    // Blocks the thread it is called on, so it has to run on another thread than the test, which
    // polls isWriting() meanwhile.
    int write(int, const char*, qint64) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_writing = true;
        m_changed.notify_all();
        // The minute is a limit for a test that never lets go: the write then fails all the same
        // and the run does not hang. The condition is checked before waiting, so a letGo() that
        // came first is not missed, and later writes fail without a wait.
        m_changed.wait_for(lock, std::chrono::minutes(1), [this] { return m_goOn; });
        // The bytes are never written; the caller gets the errno value as the result.
        return m_error;
    }
    bool isWriting()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_writing;
    }
    void letGo()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Stays set for the rest of the object's life, so one call lets every later write go on as
        // well.
        m_goOn = true;
        m_changed.notify_all();
    }

private:
    const int m_error;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_writing = false;
    bool m_goOn = false;
};

class UploadReceiverTest : public FilesApiTest {
protected:
    struct Prepared {
        QString sessionId;
        QMap<QString, PreparedUploadFileDto> files;
    };

    Prepared prepareOk(const QList<UploadFileMetadataDto>& files, const QString& parentPath = QString(),
        const QMap<QString, QString>& policies = {}, const std::optional<QString>& sessionId = std::nullopt)
    {
        const ApiAnswer answer = prepare(files, parentPath, policies, sessionId);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void. After a failure the caller gets an empty session ID and no files.
        EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
        if (answer.status != 200) {
            return {};
        }
        const auto dto = answer.as<PrepareUploadResponseDto>();
        return { dto.sessionId, dto.files };
    }

    ApiAnswer send(const Prepared& prepared, const QString& fileId, QList<QByteArray> chunks,
        std::optional<qint64> length = std::nullopt)
    {
        // Summed before the chunks are moved into the call. A test that passes a length of its own
        // announces something other than what it sends.
        qint64 size = 0;
        for (const QByteArray& chunk : chunks) {
            size += chunk.size();
        }
        // A file ID missing from the prepare answer yields a default entry, so its request goes
        // out with that entry's token.
        return call("POST", contentTarget(prepared.sessionId, fileId, prepared.files.value(fileId).token),
            std::move(chunks), length.value_or(size));
    }

    // Every name in the root's folder that belongs to the receiver itself.
    QStringList tempFilesIn(const QString& folder = QString()) const
    {
        QStringList temps;
        for (const QString& name : namesIn(folder)) {
            if (isTempUploadName(name)) {
                temps << name;
            }
        }
        return temps;
    }

    // The pointer leads into the notifier's state, so look the file up again after each step that
    // may change it. Null means that the session or the file is not listed.
    const ActiveUploadFile* activeFile(const QString& sessionId, const QString& fileId)
    {
        const auto upload = activeUploads().state().constFind(sessionId);
        if (upload == activeUploads().state().constEnd()) {
            return nullptr;
        }
        const qsizetype index = upload->indexOfFile(fileId);
        return index < 0 ? nullptr : &upload->files[index];
    }

    // The pairing ID goes into the body only; this helper does not choose a client certificate to
    // match it.
    ApiAnswer cancel(const QString& sessionId, const QString& pairId = QString::fromLatin1(kPairId))
    {
        return post(QStringLiteral("/zelcor/remote/wendaro/upload/cancel"),
            QStringLiteral(R"({"pairId":"%1","sessionId":"%2"})").arg(pairId, sessionId).toUtf8());
    }
};

} // namespace

TEST_F(UploadReceiverTest, StoresEachFileRecordsItAndEndsTheSessionWithItsLastFile)
{
    const Prepared prepared = prepareOk({ upload("a", "photo.jpg", 6), upload("b", "notes.txt", 0) });
    ASSERT_EQ(prepared.files.size(), 2);
    EXPECT_EQ(prepared.files.value("a").targetName, QStringLiteral("photo.jpg"));
    // The empty file gets a temporary file too, before any content has been sent.
    EXPECT_EQ(tempFilesIn().size(), 2);
    ASSERT_NE(activeFile(prepared.sessionId, "a"), nullptr);
    EXPECT_EQ(activeFile(prepared.sessionId, "a")->status, ActiveUploadFileStatus::queued);
    EXPECT_EQ(activeUploads().state().value(prepared.sessionId).sender.alias, QStringLiteral("Anna's phone"));

    const ApiAnswer stored = send(prepared, "a", { "abc", "def" });
    ASSERT_EQ(stored.status, 200) << stored.body.toStdString();
    EXPECT_EQ(stored.as<FileEntryDto>().relativePath, QStringLiteral("photo.jpg"));
    EXPECT_EQ(readFile("photo.jpg"), QByteArray("abcdef"));
    // The session is still listed because "b" is outstanding, so the completed file remains
    // visible beside it.
    ASSERT_NE(activeFile(prepared.sessionId, "a"), nullptr);
    EXPECT_EQ(activeFile(prepared.sessionId, "a")->status, ActiveUploadFileStatus::completed);
    EXPECT_EQ(activeFile(prepared.sessionId, "a")->receivedBytes, 6);
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded[0].activity.action, RecentFileAction::upload);
    EXPECT_EQ(recorded[0].activity.sizeBytes, 6);

    // No chunks means an announced length of 0, which matches the declared size; as the last open
    // file it also closes the session.
    EXPECT_EQ(send(prepared, "b", {}).status, 200);
    EXPECT_EQ(readFile("notes.txt"), QByteArray());
    EXPECT_TRUE(activeUploads().state().isEmpty());
    EXPECT_EQ(m_controller->uploads().sessionCount(), 0);
    EXPECT_EQ(m_controller->uploads().reservedTargetCount(), 0);
    EXPECT_TRUE(tempFilesIn().isEmpty());

    // The session is gone with its last file.
    EXPECT_EQ(prepare({ upload("c", "more.txt", 1) }, QString(), {}, prepared.sessionId).code(),
        QStringLiteral("session-invalid"));
}

TEST_F(UploadReceiverTest, RefusesAContentRequestThatDoesNotMatchItsFileBeforeWritingAnything)
{
    const Prepared prepared = prepareOk({ upload("a", "a.bin", 4) });
    const QString token = prepared.files.value("a").token;
    struct Case {
        const char* name;
        QString target;
        std::optional<qint64> length;
        int status;
        const char* code;
    };
    // The declared size is 4. Each row differs from a valid request in one respect, so the
    // expected code can be put down to that one.
    const Case cases[] = {
        { "wrong token", contentTarget(prepared.sessionId, "a", QStringLiteral("guess")), 4, 403,
            "token-invalid" },
        { "one byte short", contentTarget(prepared.sessionId, "a", token), 3, 422, "size-mismatch" },
        { "no length", contentTarget(prepared.sessionId, "a", token), std::nullopt, 422, "size-mismatch" },
        { "unknown file", contentTarget(prepared.sessionId, "z", token), 4, 409, "session-invalid" },
        { "unknown session", contentTarget(QStringLiteral("nope"), "a", token), 4, 409, "session-invalid" },
        { "other pairing", contentTarget(prepared.sessionId, "a", token, QString::fromLatin1(kLaptopPairId)),
            4, 409, "session-invalid" },
    };
    for (const Case& c : cases) {
        // The laptop's pairing ID goes with the laptop's certificate, so that row is refused
        // because the session belongs to another pairing and not because the certificate does not
        // fit.
        const TestTlsIdentity& identity
            = c.target.contains(QLatin1String(kLaptopPairId)) ? laptopClientIdentity() : clientIdentity();
        const ApiAnswer answer = call("POST", c.target, { "abcd" }, c.length, identity);
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(answer.code(), QLatin1String(c.code)) << c.name;
    }
    EXPECT_EQ(QFileInfo(pathOf(tempFilesIn().value(0))).size(), 0);
    EXPECT_EQ(activeFile(prepared.sessionId, "a")->status, ActiveUploadFileStatus::queued);
    // The same token still works after six refusals, so a request that does not match does not use
    // it up.
    EXPECT_EQ(send(prepared, "a", { "abcd" }).status, 200);
}

TEST_F(UploadReceiverTest, AContentLengthMatchesTheDeclaredSizeExactlyHoweverLargeItIs)
{
    // The largest size a file may declare, against lengths a signed 64-bit count cannot hold.
    const qint64 largest = std::numeric_limits<qint64>::max();
    // The first length is 2^63, one more than `largest`; the second is 2^64 - 1, which turns into
    // -1 when forced into a signed 64-bit count; the third does not fit into 64 bits at all. A
    // parser that limits such values to the maximum would take them for the declared size.
    for (const QByteArray& length : { QByteArray("9223372036854775808"), QByteArray("18446744073709551615"),
             QByteArray("99999999999999999999999999") }) {
        SCOPED_TRACE(length.constData());
        const Prepared prepared = prepareOk({ upload("a", "a.bin", largest) });
        HttpHeaders headers;
        // Set as text, because the length that call() takes is a qint64 and could not hold these
        // values.
        headers.set("content-length", length);
        const ApiAnswer answer = answerOf(startWith("POST",
            contentTarget(prepared.sessionId, "a", prepared.files.value("a").token), { "abcd" }, headers));
        EXPECT_EQ(answer.status, 422);
        EXPECT_EQ(answer.code(), QLatin1String("size-mismatch"));
        const ActiveUploadFile* file = activeFile(prepared.sessionId, "a");
        ASSERT_TRUE(file) << "the session is still there";
        EXPECT_EQ(file->status, ActiveUploadFileStatus::queued);
        // Frees the name "a.bin", which the next round prepares again and would otherwise find
        // reserved.
        cancel(prepared.sessionId);
    }
    // The same length with leading zeros is the same length.
    const Prepared prepared = prepareOk({ upload("b", "b.bin", 4) });
    HttpHeaders headers;
    // Compared as a number: "0004" is 4, the declared size, although the text differs.
    headers.set("content-length", QByteArray("0004"));
    const ApiAnswer answer = answerOf(startWith("POST",
        contentTarget(prepared.sessionId, "b", prepared.files.value("b").token), { "abcd" }, headers));
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
}

TEST_F(UploadReceiverTest, ATokenServesOneContentRequestOnly)
{
    const Prepared prepared = prepareOk({ upload("a", "a.bin", 4) });
    const QString target = contentTarget(prepared.sessionId, "a", prepared.files.value("a").token);
    // Two of the four bytes, so the reception stays open and the token is in use while the second
    // request arrives.
    auto body = std::make_shared<GatedBody>(QList<QByteArray> { "ab" });
    Pending first = start("POST", target, {}, 4, clientIdentity(), body);
    ASSERT_TRUE(spinUntil([&] { return body->waiting; }));
    EXPECT_EQ(activeFile(prepared.sessionId, "a")->status, ActiveUploadFileStatus::receiving);
    EXPECT_EQ(activeFile(prepared.sessionId, "a")->receivedBytes, 2);

    // Refused although token, size and bytes are all right, because the first request has already
    // claimed the token.
    const ApiAnswer second = call("POST", target, { "abcd" }, 4);
    EXPECT_EQ(second.status, 403);
    EXPECT_EQ(second.message(), QStringLiteral("Upload token is invalid"));

    body->release({ "cd" });
    // The refused request did not disturb the first: "ab" and "cd" end up in one file.
    EXPECT_EQ(answerOf(std::move(first)).status, 200);
    EXPECT_EQ(readFile("a.bin"), QByteArray("abcd"));
}

TEST_F(UploadReceiverTest, ACutOrOverlongBodyLeavesNoTemporaryFileAndNoReservation)
{
    struct Case {
        const char* name;
        QList<QByteArray> chunks; // before the cut
        bool cut;
        int status;
        const char* message;
    };
    // All rows announce 6 bytes. The cuts come after 0, 3 and 5 of them, and the last row delivers
    // 7, so the receiver has to count what arrives and cannot rely on the length alone.
    const Case cases[] = {
        { "cut before the first byte", {}, true, 409, "Upload was interrupted" },
        { "cut after one chunk", { "abc" }, true, 409, "Upload was interrupted" },
        { "cut one byte before the end", { "abc", "de" }, true, 409, "Upload was interrupted" },
        { "more bytes than announced", { "abc", "def", "g" }, false, 422, "Upload size does not match" },
    };
    for (const Case& c : cases) {
        // The same name in each round: a reservation left over from the round before would turn
        // this prepare into a conflict.
        const Prepared prepared = prepareOk({ upload("a", "cut.bin", 6) });
        auto body = std::make_shared<GatedBody>(c.chunks, c.cut);
        if (!c.cut) {
            // Releasing with nothing to add lets the overlong body run to its end without stopping
            // at the gate.
            body->release({});
        }
        const ApiAnswer answer
            = answerOf(start("POST", contentTarget(prepared.sessionId, "a", prepared.files.value("a").token),
                {}, 6, clientIdentity(), body));
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(answer.message(), QLatin1String(c.message)) << c.name;
        // Empty means neither a temporary file nor a partial one under its target name.
        EXPECT_EQ(namesIn(QString()), QStringList()) << c.name;
        EXPECT_EQ(m_controller->uploads().reservedTargetCount(), 0) << c.name;
        // The failed file ended its session; the Recent tab no longer lists it.
        EXPECT_EQ(m_controller->uploads().sessionCount(), 0) << c.name;
        // A file that failed never counts as recent activity.
        EXPECT_TRUE(recorded.isEmpty()) << c.name;
    }
}

TEST_F(UploadReceiverTest, AFailedWriteAnswersItsOwnCodeAndRemovesTheTemporaryFile)
{
    using Call = FaultyFileSystem::Call;
    struct Case {
        const char* name;
        Call call;
        int error;
        const char* code;
    };
    const Case cases[] = {
        { "disk full", Call::write, ENOSPC, "insufficient-space" },
        { "read-only volume", Call::write, EROFS, "read-only-volume" },
        { "flush fails", Call::sync, EIO, nullptr },
    };
    for (const Case& c : cases) {
        const Prepared prepared = prepareOk({ upload("a", "big.bin", 6) });
        // Put in place after the prepare, so the temporary file already exists when the first
        // write or sync fails. The flush row fails only after all the bytes have been written.
        fileSystem = std::make_shared<FaultyFileSystem>(c.call, 1, c.error);
        const ApiAnswer answer = send(prepared, "a", { "abc", "def" });
        // Back to the real file system, so that the next round can prepare its file normally.
        fileSystem.reset();
        // A null code in the table means the general name for that errno value, here the one for
        // EIO.
        const QString code = c.code ? QString::fromLatin1(c.code) : osErrorCodeName(c.error);
        EXPECT_EQ(answer.code(), code) << c.name;
        EXPECT_EQ(answer.status, fileHostErrorStatus(code)) << c.name;
        EXPECT_NE(answer.code(), QStringLiteral("entry-unavailable")) << c.name;
        EXPECT_EQ(namesIn(QString()), QStringList()) << c.name;
        EXPECT_EQ(m_controller->uploads().reservedTargetCount(), 0) << c.name;
    }
    // The loop takes its expected statuses from the same function, so at least one is pinned here
    // as a plain number.
    EXPECT_EQ(fileHostErrorStatus(QStringLiteral("insufficient-space")), 507);
}

// A write the disk refuses for a reason of its own (EIO, a file too large for the volume) is
// an upload that could not be saved; after a cancel, any failed write is the cancel's answer.
// The bytes go on arriving through the open file while its folder is renamed; the commit then
// finds no folder at the path, and the file is removed where the folder went, not looked for
// at its old path, where nothing or another folder now is.
TEST_F(UploadReceiverTest, AFolderMovedDuringTheUploadKeepsNoTemporaryFileWhereItWent)
{
    struct Case {
        const char* moved;
        QString parentPath;
        bool anotherInItsPlace;
        QString code;
    };
    makeFolder(QStringLiteral("inbox"));
    const Case cases[] = {
        { "the shared folder", QString(), false, QStringLiteral("root-unavailable") },
        { "the target folder", QStringLiteral("inbox"), false, QStringLiteral("entry-unavailable") },
        { "the shared folder, another made in its place", QString(), true,
            QStringLiteral("session-invalid") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moved);
        const Prepared prepared = prepareOk({ upload("a", "a.bin", 4) }, c.parentPath);
        auto body = std::make_shared<GatedBody>(QList<QByteArray> { "ab" });
        Pending receiving
            = start("POST", contentTarget(prepared.sessionId, "a", prepared.files.value("a").token), {}, 4,
                clientIdentity(), body);
        // The temporary file is open and holds a part of the content before its folder is renamed
        // underneath it.
        ASSERT_TRUE(spinUntil([&] { return body->waiting; }));
        // An empty parentPath stands for the shared root itself, so two of the rows rename the
        // whole root.
        const QString folder = pathOf(c.parentPath);
        const QString movedTo = folder + QStringLiteral("-moved");
        ASSERT_TRUE(QDir().rename(folder, movedTo));
        // A folder at the old path is not enough: it is a different one, and the commit must not
        // take it for the root the session was prepared in. Hence session-invalid in place of
        // root-unavailable.
        if (c.anotherInItsPlace) {
            ASSERT_TRUE(QDir().mkdir(folder));
        }

        body->release({ "cd" });
        const ApiAnswer answer = answerOf(std::move(receiving));
        EXPECT_EQ(answer.code(), c.code);
        if (c.code == QStringLiteral("root-unavailable")) {
            // What the sender reads stays the host's own word for it.
            EXPECT_EQ(answer.message(), QStringLiteral("Shared root is unavailable"));
        }
        // Searches the folder under its new name, hidden files included, since that is where the
        // temporary file went with it.
        const QStringList left = QDir(movedTo).entryList(
            { QString::fromLatin1(kTempUploadPrefix) + QLatin1Char('*') }, QDir::Files | QDir::Hidden);
        EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
        EXPECT_EQ(m_controller->uploads().reservedTargetCount(), 0);

        if (c.anotherInItsPlace) {
            // The receiver put nothing into the substitute folder. rmdir also needs it empty, and
            // it has to go before the original can take its path back.
            EXPECT_TRUE(namesIn(c.parentPath).isEmpty());
            ASSERT_TRUE(QDir().rmdir(folder));
        }
        // The rows share one root, so each puts its folder back for the next.
        ASSERT_TRUE(QDir().rename(movedTo, folder));
    }
}

TEST_F(UploadReceiverTest, AWriteThatFailsIsAnUploadThatCouldNotBeSavedOrTheCancel)
{
    // Both errors get the general write-failed answer, unlike a full disk or a read-only volume,
    // which have codes of their own.
    for (const int error : { EIO, EFBIG }) {
        const Prepared prepared = prepareOk({ upload("a", "big.bin", 6) });
        fileSystem = std::make_shared<FaultyFileSystem>(FaultyFileSystem::Call::write, 1, error);
        const ApiAnswer answer = send(prepared, "a", { "abc", "def" });
        fileSystem.reset();
        EXPECT_EQ(answer.status, 500) << error;
        EXPECT_EQ(answer.code(), QStringLiteral("write-failed")) << error;
        EXPECT_EQ(answer.message(), QStringLiteral("Upload could not be saved")) << error;
        EXPECT_EQ(namesIn(QString()), QStringList()) << error;
        EXPECT_EQ(m_controller->uploads().reservedTargetCount(), 0) << error;
    }

    for (const int error : { EIO, ENOSPC }) {
        const Prepared prepared = prepareOk({ upload("a", "big.bin", 2 * 1024 * 1024) });
        auto held = std::make_shared<HeldWriteFileSystem>(error);
        fileSystem = held;
        const QByteArray block(1024 * 1024, 'x');
        Pending receiving
            = start("POST", contentTarget(prepared.sessionId, "a", prepared.files.value("a").token),
                { block, block }, 2 * block.size());
        // The cancel must arrive while the write is running, so the test waits until the file
        // system reports one.
        ASSERT_TRUE(spinUntil([&] { return held->isWriting(); }));
        // Started without waiting for its answer: a cancel answers only after the reception has
        // cleaned up, and that cannot happen before letGo().
        Pending canceling = start("POST", QStringLiteral("/zelcor/remote/wendaro/upload/cancel"),
            { QStringLiteral(R"({"pairId":"%1","sessionId":"%2"})")
                    .arg(QString::fromLatin1(kPairId), prepared.sessionId)
                    .toUtf8() },
            std::nullopt);
        // The session leaves the count while the write is still held, so this shows that the
        // cancel has taken effect before the write fails.
        ASSERT_TRUE(spinUntil([&] { return m_controller->uploads().sessionCount() == 0; }));
        held->letGo();
        const ApiAnswer content = answerOf(std::move(receiving));
        EXPECT_EQ(answerOf(std::move(canceling)).status, 200) << error;
        fileSystem.reset();
        EXPECT_EQ(content.status, 409) << error;
        // ENOSPC would be insufficient-space on its own; once the session is canceled, the cancel
        // decides the answer for either error.
        EXPECT_EQ(content.code(), QStringLiteral("canceled")) << error;
        EXPECT_EQ(content.message(), QStringLiteral("Upload was canceled")) << error;
        EXPECT_EQ(namesIn(QString()), QStringList()) << error;
    }
}

TEST_F(UploadReceiverTest, NameConflictsNeedADecisionAndLeaveNothingBehindUntilTheyGetOne)
{
    writeFile("report.pdf", "old");
    // Only "report.pdf" is in conflict, yet "new.txt" is not prepared either: one open conflict
    // holds back the whole request.
    const ApiAnswer conflict = prepare({ upload("fresh", "new.txt", 1), upload("r", "report.pdf", 3) });
    ASSERT_EQ(conflict.status, 409);
    EXPECT_EQ(conflict.message(), QStringLiteral("Upload conflicts require a decision"));
    EXPECT_EQ(conflict.json().member(u"details")->member(u"conflicts")->toJsonText(),
        QByteArray(R"([{"fileId":"r","name":"report.pdf","reason":"exists"}])"));
    EXPECT_EQ(namesIn(QString()), QStringList { "report.pdf" });
    EXPECT_EQ(m_controller->uploads().reservedTargetCount(), 0);
    EXPECT_TRUE(activeUploads().state().isEmpty());

    // "report.pdf" exists, so keeping both moves the new file on to the first free number, which
    // is 2.
    const Prepared keepBoth = prepareOk({ upload("r", "report.pdf", 3) }, QString(), { { "r", "keepBoth" } });
    EXPECT_EQ(keepBoth.files.value("r").targetName, QStringLiteral("report (2).pdf"));
    // Prepared while the other session is still open. It can have the original name because that
    // session was promised "report (2).pdf".
    const Prepared replace = prepareOk({ upload("r", "report.pdf", 3) }, QString(), { { "r", "replace" } });
    EXPECT_EQ(replace.files.value("r").targetName, QStringLiteral("report.pdf"));
    // Sent in the opposite order to the prepares, to show that each session keeps the name it was
    // promised.
    EXPECT_EQ(send(replace, "r", { "new" }).status, 200);
    EXPECT_EQ(readFile("report.pdf"), QByteArray("new"));
    EXPECT_EQ(send(keepBoth, "r", { "two" }).status, 200);
    EXPECT_EQ(readFile("report (2).pdf"), QByteArray("two"));
}

TEST_F(UploadReceiverTest, ANamePromisedToAnotherUploadIsReservedUnlessTheSenderKeepsBoth)
{
    // Nothing called "clip.mov" has been stored yet; from here on only the promise holds the name.
    const Prepared first = prepareOk({ upload("a", "clip.mov", 1) });
    // The second sender has a pairing of its own, so a reservation holds across devices. The
    // reason "reserved" sets it apart from a file that exists.
    const ApiAnswer reserved = call("POST", QStringLiteral("/zelcor/remote/wendaro/upload/prepare"),
        { toJsonText(PrepareUploadRequestDto { QString::fromLatin1(kLaptopPairId), std::nullopt,
            QStringLiteral("r1"), QString(), { upload("x", "clip.mov", 1) }, {} }) },
        std::nullopt, laptopClientIdentity());
    ASSERT_EQ(reserved.status, 409);
    EXPECT_TRUE(reserved.json().member(u"details")->toJsonText().contains(R"("reason":"reserved")"));

    // A replace decision does not take a name that another upload was promised.
    EXPECT_EQ(prepare({ upload("y", "clip.mov", 1) }, QString(), { { "y", "replace" } }).status, 409);
    // "clip.mov" is promised, so this one gets (2); the next finds (2) promised as well and gets
    // (3), although none of the three is stored.
    const Prepared second = prepareOk({ upload("z", "clip.mov", 1) }, QString(), { { "z", "keepBoth" } });
    EXPECT_EQ(second.files.value("z").targetName, QStringLiteral("clip (2).mov"));
    const Prepared third = prepareOk({ upload("w", "clip.mov", 1) }, QString(), { { "w", "keepBoth" } });
    EXPECT_EQ(third.files.value("w").targetName, QStringLiteral("clip (3).mov"));
    EXPECT_EQ(send(first, "a", { "1" }).status, 200);
}

TEST_F(UploadReceiverTest, RefusesEmptyOversizedAndDuplicateAnnouncements)
{
    QList<UploadFileMetadataDto> many;
    // One file more than the 1000 a session may hold; too many files get the same message as none.
    for (int i = 0; i < 1001; ++i) {
        many.append(upload(QString::number(i), QStringLiteral("f%1.txt").arg(i), 1));
    }
    EXPECT_EQ(prepare(many).message(), QStringLiteral("No upload files supplied"));
    EXPECT_EQ(prepare({}).message(), QStringLiteral("No upload files supplied"));
    EXPECT_EQ(prepare({ upload("a", "1.txt", 1), upload("a", "2.txt", 1) }).message(),
        QStringLiteral("Duplicate upload file IDs"));

    // Keeps the IDs 0 to 599, which the later steps build on.
    many.resize(600);
    const Prepared session = prepareOk(many);
    QList<UploadFileMetadataDto> more;
    // 401 files are fine by themselves, but 600 + 401 = 1001, so the limit counts the files the
    // session already has.
    for (int i = 600; i < 1001; ++i) {
        more.append(upload(QString::number(i), QStringLiteral("f%1.txt").arg(i), 1));
    }
    EXPECT_EQ(prepare(more, QString(), {}, session.sessionId).message(),
        QStringLiteral("No upload files supplied"));
    // ID "5" is one of the first 600, so duplicates are looked for across prepares and not just
    // within one.
    EXPECT_EQ(prepare({ upload("5", "again.txt", 1) }, QString(), {}, session.sessionId).message(),
        QStringLiteral("Duplicate upload file IDs"));
    // Still the first 600: the refused prepares left no temporary files of their own.
    EXPECT_EQ(tempFilesIn().size(), 600);
}

// Two prepares of one session, at once, announcing the same new file id: the second to finish
// is refused and gives back what it prepared, so no temporary file is left that nothing could
// send or remove.
TEST_F(UploadReceiverTest, TwoPreparesAtOnceCannotGiveOneSessionAFileIdTwice)
{
    const Prepared session = prepareOk({ upload("a", "a.txt", 1) });
    const auto prepareBody = [&](const QString& name) {
        // Both bodies use the ID "x" but different names, so the name check cannot be what refuses
        // the second.
        return QStringLiteral(
            R"({"pairId":"%1","sessionId":"%2","rootId":"r1","parentPath":"","files":[{"id":"x","name":"%3","size":1}]})")
            .arg(QString::fromLatin1(kPairId), session.sessionId, name)
            .toUtf8();
    };
    const QString route = QStringLiteral("/zelcor/remote/wendaro/upload/prepare");
    const QByteArray first = prepareBody(QStringLiteral("one.txt"));
    const QByteArray second = prepareBody(QStringLiteral("two.txt"));
    // Both requests are under way before either answer is awaited, so the second can pass the
    // first duplicate check before "x" has been added.
    Pending one = start("POST", route, { first }, first.size());
    Pending two = start("POST", route, { second }, second.size());
    // A braced list is evaluated from left to right, so the answers are collected in the order of
    // the requests.
    const ApiAnswer answers[] = { answerOf(std::move(one)), answerOf(std::move(two)) };
    EXPECT_EQ(answers[0].status, 200) << answers[0].body.toStdString();
    EXPECT_EQ(answers[1].status, 400) << answers[1].body.toStdString();
    EXPECT_EQ(answers[1].message(), QStringLiteral("Duplicate upload file IDs"));
    // "a.txt" and the winner's file; the temporary file and the reservation for "two.txt" have
    // been given back.
    EXPECT_EQ(tempFilesIn().size(), 2);
    EXPECT_EQ(m_controller->uploads().reservedTargetCount(), 2);
    EXPECT_EQ(cancel(session.sessionId).status, 200);
    // The cancel finds both remaining files, so no temporary file is left without a session that
    // knows it.
    EXPECT_EQ(tempFilesIn(), QStringList());
}

TEST_F(UploadReceiverTest, ASecondPrepareAddsFilesWithoutResettingTheFirst)
{
    const Prepared first = prepareOk({ upload("a", "a.txt", 2), upload("b", "b.txt", 1) });
    EXPECT_EQ(send(first, "a", { "ab" }).status, 200);
    // Taken after the first content request, which is what set it.
    const std::optional<qint64> startedAt = activeUploads().state().value(first.sessionId).startedAt;
    ASSERT_TRUE(startedAt);
    // Moves the clock by 5 s, so a start time set anew by the second prepare would show up as a
    // different value.
    nowMs += 5000;
    const Prepared second = prepareOk({ upload("c", "c.txt", 1) }, QString(), {}, first.sessionId);
    EXPECT_EQ(second.sessionId, first.sessionId);
    // The answer lists just the files this prepare added, not the whole session.
    EXPECT_EQ(second.files.keys(), QStringList { "c" });
    // This local hides the fixture's upload() helper, which is why the call further down needs
    // `this->`.
    const ActiveUpload upload = activeUploads().state().value(first.sessionId);
    EXPECT_EQ(upload.startedAt, startedAt);
    ASSERT_EQ(upload.files.size(), 3);
    EXPECT_EQ(upload.files[0].status, ActiveUploadFileStatus::completed);
    EXPECT_EQ(upload.files[0].receivedBytes, 2);
    EXPECT_EQ(upload.files[2].fileId, QStringLiteral("c"));
    EXPECT_EQ(upload.files[2].status, ActiveUploadFileStatus::queued);
    // A continued session must name the same folder.
    writeFile("sub/x.txt");
    EXPECT_EQ(prepare({ this->upload("d", "d.txt", 1) }, QStringLiteral("sub"), {}, first.sessionId).code(),
        QStringLiteral("session-invalid"));
}

TEST_F(UploadReceiverTest, CancelWaitsForTheReceptionToCleanUpAndMarksTheSessionForItsPairingOnly)
{
    const Prepared prepared = prepareOk({ upload("a", "a.bin", 4), upload("b", "b.bin", 4) });
    // Never released by the test, so the reception can end only when the receiver closes the body
    // for the cancel.
    auto body = std::make_shared<GatedBody>(QList<QByteArray> { "ab" });
    Pending receiving = start("POST", contentTarget(prepared.sessionId, "a", prepared.files.value("a").token),
        {}, 4, clientIdentity(), body);
    ASSERT_TRUE(spinUntil([&] { return body->waiting; }));

    const ApiAnswer canceled = cancel(prepared.sessionId);
    EXPECT_EQ(canceled.status, 200);
    EXPECT_EQ(canceled.body, QByteArray(R"({"canceled":true})"));
    // The cancel answered only after the reception removed its own temporary file.
    ASSERT_TRUE(receiving.outcome->done);
    const ApiAnswer content = answerOf(std::move(receiving));
    EXPECT_EQ(content.status, 409);
    EXPECT_EQ(content.message(), QStringLiteral("Upload was canceled"));
    EXPECT_EQ(namesIn(QString()), QStringList());
    EXPECT_EQ(m_controller->uploads().reservedTargetCount(), 0);
    EXPECT_TRUE(activeUploads().state().isEmpty());

    // "b" was never sent, yet its content request and a further prepare get the cancel's message,
    // because the session ID stays marked for a while.
    EXPECT_EQ(send(prepared, "b", { "abcd" }).message(), QStringLiteral("Upload was canceled"));
    EXPECT_EQ(prepare({ upload("c", "c.bin", 1) }, QString(), {}, prepared.sessionId).message(),
        QStringLiteral("Upload was canceled"));
    const ApiAnswer fromLaptop = call("POST",
        contentTarget(
            prepared.sessionId, "b", prepared.files.value("b").token, QString::fromLatin1(kLaptopPairId)),
        { "abcd" }, 4, laptopClientIdentity());
    // Another pairing is told only that the session is invalid, not that it was canceled.
    EXPECT_EQ(fromLaptop.code(), QStringLiteral("session-invalid"));
    // A second cancel finds no session to end; the mark does not make it succeed.
    EXPECT_EQ(cancel(prepared.sessionId).code(), QStringLiteral("session-invalid"));

    // The mark ends after 120 s.
    nowMs += kCanceledMarkMs + 1;
    EXPECT_EQ(send(prepared, "b", { "abcd" }).code(), QStringLiteral("session-invalid"));
}

TEST_F(UploadReceiverTest, AnIdleSessionExpiresWithItsTemporaryFilesAndServerStopCancelsTheRest)
{
    const Prepared idle = prepareOk({ upload("a", "a.bin", 1) });
    // One millisecond short of the limit, so preparing `fresh` does not expire `idle` yet. With
    // the 2 ms below, `idle` has rested for the limit plus 1 ms and `fresh` for just 2 ms.
    nowMs += kUploadSessionIdleMs - 1;
    const Prepared fresh = prepareOk({ upload("b", "b.bin", 1) });
    nowMs += 2;
    // The next request's housekeeping drops the idle session, not the fresh one.
    EXPECT_EQ(send(idle, "a", { "1" }).code(), QStringLiteral("session-invalid"));
    // The clean-up may still be running when the answer arrives, so the test waits for it. The one
    // temporary file left belongs to `fresh`.
    ASSERT_TRUE(spinUntil([&] { return !exists("a.bin") && tempFilesIn().size() == 1; }));
    EXPECT_FALSE(activeUploads().state().contains(idle.sessionId));
    EXPECT_TRUE(activeUploads().state().contains(fresh.sessionId));

    // Run to its end first, so the checks below see the state after the clean-up.
    runVoidTask(m_controller->cancelAllUploadSessions());
    EXPECT_TRUE(activeUploads().state().isEmpty());
    EXPECT_EQ(m_controller->uploads().sessionCount(), 0);
    EXPECT_EQ(tempFilesIn(), QStringList());
    // A stop forgets the canceled marks too.
    EXPECT_EQ(send(fresh, "b", { "1" }).code(), QStringLiteral("session-invalid"));
}

TEST_F(UploadReceiverTest, UploadsNeedTheWriteRight)
{
    // The certificate belongs to the pairing named in the body, so the missing write right is the
    // one thing left to refuse.
    const ApiAnswer answer = call("POST", QStringLiteral("/zelcor/remote/wendaro/upload/prepare"),
        { toJsonText(PrepareUploadRequestDto { QString::fromLatin1(kReadOnlyPairId), std::nullopt,
            QStringLiteral("r1"), QString(), { upload("a", "a.txt", 1) }, {} }) },
        std::nullopt, readOnlyClientIdentity());
    EXPECT_EQ(answer.status, 403);
    EXPECT_EQ(answer.code(), QStringLiteral("write-not-allowed"));
    EXPECT_TRUE(namesIn(QString()).isEmpty());
}

TEST_F(UploadReceiverTest, APrepareThatFailsUnexpectedlyGivesBackWhatItPrepared)
{
    // The second exclusive create crashes, when the temporary file for "a.txt" is already there
    // and has to be taken back.
    fileSystem = std::make_shared<FaultyFileSystem>(
        FaultyFileSystem::Call::createExclusive, 2, FaultyFileSystem::kCrash);
    // This failure has no answer of its own: it comes out to the caller as an exception, and the
    // clean-up must happen on that path too.
    EXPECT_THROW(prepare({ upload("a", "a.txt", 1), upload("b", "b.txt", 1) }), std::runtime_error);
    fileSystem.reset();
    EXPECT_EQ(namesIn(QString()), QStringList());
    EXPECT_EQ(m_controller->uploads().reservedTargetCount(), 0);
    // The plain name is granted again, which a leftover file or reservation would have prevented.
    EXPECT_EQ(prepareOk({ upload("a", "a.txt", 1) }).files.value("a").targetName, QStringLiteral("a.txt"));
}
