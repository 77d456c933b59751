/*
 * Runs DeviceBodySource over devices that record which thread reads, closes and destroys them.
 * patternOf makes the content, a LoggingBuffer serves it and notes each event in a DeviceLog, and
 * the tests pull chunks with next() until it gives no value or throws. The log is shared with the
 * device, so a test can still read it once the device is destroyed. Reads happen on workers while
 * the test's thread runs the event loop, so what may come later is awaited with spinUntil before
 * it is checked.
 */
#include "hosting/files/file_content.h"
#include "hosting/files/host_files_fixture.h"
#include "hosting/http/device_body_source.h"
#include "hosting/http/http_server_limits.h"

#include <atomic>
#include <QBuffer>
#include <QCoreApplication>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

namespace wendaro {
namespace {

using testing::runTask;
using testing::spinUntil;

// Each byte depends on its index alone, so a shorter pattern is the beginning of a longer one and
// can be compared with the first chunks of it. The i / 251 term breaks the repeat after 256 bytes:
// byte 0 is 0, byte 256 is (1792 + 1) & 0xff = 1.
QByteArray patternOf(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    }
    return bytes;
}

QThread* eventLoopThread()
{
    return QCoreApplication::instance()->thread();
}

// What the event loop's thread did to a device, and whether any read ran on it.
struct DeviceLog {
    // Atomic, because a worker's read writes these while the test's thread polls them.
    std::atomic<int> readsOnEventLoop = 0;
    std::atomic<int> reads = 0;
    std::atomic<bool> closed = false;
    std::atomic<bool> closedOffEventLoop = false;
    std::atomic<bool> destroyed = false;
    std::atomic<bool> destroyedOffEventLoop = false;
    // When set, each read after the first waits for one release of this.
    QSemaphore* gate = nullptr;
};

class LoggingBuffer : public QBuffer {
public:
    LoggingBuffer(QByteArray bytes, std::shared_ptr<DeviceLog> log)
        : m_log(std::move(log))
    {
        // Before open(): QBuffer ignores setData() on an open device.
        setData(bytes);
        open(QIODevice::ReadOnly);
    }
    ~LoggingBuffer() override
    {
        // The thread is noted before the flag is raised: a test waits for destroyed and then reads
        // destroyedOffEventLoop, which must be final by then. close() keeps the same order.
        m_log->destroyedOffEventLoop = QThread::currentThread() != eventLoopThread();
        m_log->destroyed = true;
    }
    void close() override
    {
        m_log->closedOffEventLoop = QThread::currentThread() != eventLoopThread();
        m_log->closed = true;
        QBuffer::close();
    }
    // Fails every read from this offset on.
    qint64 failFrom = -1;

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (QThread::currentThread() == eventLoopThread()) {
            ++m_log->readsOnEventLoop;
        }
        // The read counts itself before it blocks, so a count of 2 tells the test that the second
        // read has begun and can get no further than the gate.
        if (m_log->reads++ > 0 && m_log->gate) {
            m_log->gate->acquire();
        }
        // Only the position where a read starts counts: one that starts before failFrom is served
        // whole, even across it. The negative default never fails.
        if (failFrom >= 0 && pos() >= failFrom) {
            setErrorString(QStringLiteral("disk gone"));
            return -1;
        }
        return QBuffer::readData(data, maxSize);
    }

private:
    std::shared_ptr<DeviceLog> m_log;
};

// Takes the pointer by value, so the coroutine keeps the source alive while it is suspended. A
// failed read leaves through co_await as an exception, without the bytes gathered so far.
QCoro::Task<QByteArray> drain(std::shared_ptr<DeviceBodySource> source)
{
    QByteArray bytes;
    for (;;) {
        auto next = source->next();
        std::optional<QByteArray> chunk = co_await next;
        if (!chunk) {
            co_return bytes;
        }
        EXPECT_LE(chunk->size(), kResponseBodyChunkBytes);
        bytes += *chunk;
    }
}

TEST(DeviceBodySource, GivesEveryByteInOrderWithEachReadOffTheEventLoop)
{
    struct Case {
        const char* name;
        qsizetype size;
    };
    // The sizes differ in where the end falls: at once, inside the first chunk, on a chunk
    // boundary, and 17 bytes into a tenth chunk.
    const Case cases[] = {
        { "empty", 0 },
        { "under one chunk", 1000 },
        { "exactly two chunks", 2 * kResponseBodyChunkBytes },
        { "many chunks and a piece", 9 * kResponseBodyChunkBytes + 17 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto log = std::make_shared<DeviceLog>();
        const QByteArray content = patternOf(c.size);
        std::optional<bool> outcome;
        auto source = std::make_shared<DeviceBodySource>(std::make_unique<LoggingBuffer>(content, log),
            [&outcome](bool completed) { outcome = completed; });
        EXPECT_EQ(runTask(drain(source)), content);
        EXPECT_EQ(log->readsOnEventLoop.load(), 0);
        source->finish(true);
        // Checked without spinning: with the body drained, finish() has to close the device and
        // report before it returns. Only the destruction may come later.
        EXPECT_EQ(outcome, std::optional<bool>(true));
        EXPECT_TRUE(log->closed);
        EXPECT_FALSE(log->closedOffEventLoop);
        source.reset();
        EXPECT_TRUE(spinUntil([&] { return bool(log->destroyed); }, std::chrono::seconds(10)));
        EXPECT_FALSE(log->destroyedOffEventLoop);
    }
}

// Chunks are read into the buffer of one handed out before once its holder let go of it:
// one still held (a socket's queue, say) must keep its bytes.
TEST(DeviceBodySource, AChunkStillHeldIsNeverReadInto)
{
    // Eight chunks, the last of 3 bytes. Those at 0, 2, 3, 5 and 6 are held; those at 1, 4 and 7
    // are let go at the end of their turn, which leaves buffers to reuse between held ones.
    const QByteArray content = patternOf(7 * kResponseBodyChunkBytes + 3);
    auto source = std::make_shared<DeviceBodySource>(
        std::make_unique<LoggingBuffer>(content, std::make_shared<DeviceLog>()));
    QList<QByteArray> held;
    QByteArray all;
    // The bound of 20 only stops a source that never reports its end.
    for (int i = 0; i < 20; ++i) {
        const std::optional<QByteArray> chunk = runTask(source->next());
        if (!chunk) {
            break;
        }
        all += *chunk;
        if (i % 3 != 1) {
            held.append(*chunk);
        }
    }
    EXPECT_EQ(all, content);
    qsizetype checked = 0;
    // Compared only after the whole body was read, when each later read has had its chance to
    // overwrite a held chunk.
    for (int i = 0; i < 8; ++i) {
        if (i % 3 != 1) {
            ASSERT_LT(checked, held.size());
            EXPECT_EQ(held[checked++], content.mid(i * kResponseBodyChunkBytes, kResponseBodyChunkBytes))
                << i;
        }
    }
    EXPECT_EQ(checked, held.size());
}

TEST(DeviceBodySource, AFailedReadEndsTheBodyWithAThrow)
{
    auto log = std::make_shared<DeviceLog>();
    auto device = std::make_unique<LoggingBuffer>(patternOf(3 * kResponseBodyChunkBytes), log);
    // Set while the pointer still has the derived type; the source takes the device over below.
    device->failFrom = kResponseBodyChunkBytes;
    auto source = std::make_shared<DeviceBodySource>(std::move(device));
    EXPECT_EQ(runTask(source->next()).value_or(QByteArray()), patternOf(kResponseBodyChunkBytes));
    EXPECT_THROW(runTask(source->next()), std::runtime_error);
    // The failure is thrown once; after it the body counts as ended.
    EXPECT_FALSE(runTask(source->next()).has_value());
}

// A read takes more than one chunk at a time: those it got before the device failed still go
// out, in order, and the failure comes after them, wherever it falls.
TEST(DeviceBodySource, ChunksReadBeforeAFailureGoOutBeforeIt)
{
    // Six chunks of data, so the failure never coincides with the real end. With 3, the reads
    // starting at chunks 0, 1 and 2 succeed and the one at chunk 3 fails: three good answers, one
    // throw, then no value.
    for (const qsizetype goodChunks : { 1, 2, 3, 4, 5 }) {
        SCOPED_TRACE(goodChunks);
        auto device = std::make_unique<LoggingBuffer>(
            patternOf(6 * kResponseBodyChunkBytes), std::make_shared<DeviceLog>());
        device->failFrom = goodChunks * kResponseBodyChunkBytes;
        auto source = std::make_shared<DeviceBodySource>(std::move(device));
        QByteArray got;
        for (qsizetype i = 0; i < goodChunks; ++i) {
            got += runTask(source->next()).value_or(QByteArray());
        }
        EXPECT_EQ(got, patternOf(goodChunks * kResponseBodyChunkBytes));
        EXPECT_THROW(runTask(source->next()), std::runtime_error);
        EXPECT_FALSE(runTask(source->next()).has_value());
    }
}

// A peer that goes away leaves a read ahead running on a worker: the device is closed, the
// outcome reported and the device destroyed only after that read, on the event loop.
TEST(DeviceBodySource, AFinishDuringAReadAheadWaitsForIt)
{
    for (const bool dropTheSource : { false, true }) {
        SCOPED_TRACE(dropTheSource ? "source dropped at once" : "source kept");
        auto log = std::make_shared<DeviceLog>();
        QSemaphore gate;
        // Set before the source exists, so that no worker can read the plain pointer while it
        // changes.
        log->gate = &gate;
        std::optional<bool> outcome;
        auto source = std::make_shared<DeviceBodySource>(
            std::make_unique<LoggingBuffer>(patternOf(4 * kResponseBodyChunkBytes), log),
            [&outcome](bool completed) { outcome = completed; });
        EXPECT_EQ(runTask(source->next()).value_or(QByteArray()), patternOf(kResponseBodyChunkBytes));
        // Nobody asked for a second chunk: this read is the source's own read ahead, now held at
        // the gate.
        EXPECT_TRUE(spinUntil([&] { return log->reads == 2; }, std::chrono::seconds(10)));

        // Must return while the worker is blocked, as this same thread releases the gate further
        // down; waiting here would deadlock.
        source->finish(false);
        if (dropTheSource) {
            source.reset();
        }
        // Gives a close or report posted too early its chance to run and be noticed.
        QCoreApplication::processEvents();
        EXPECT_FALSE(outcome.has_value());
        EXPECT_FALSE(log->closed);
        EXPECT_FALSE(log->destroyed);

        // One permit lets out just the read under way; a further one would block at the gate and
        // show in the count below.
        gate.release();
        EXPECT_TRUE(spinUntil([&] { return outcome.has_value(); }, std::chrono::seconds(10)));
        EXPECT_EQ(outcome, std::optional<bool>(false));
        EXPECT_TRUE(log->closed);
        EXPECT_FALSE(log->closedOffEventLoop);
        source.reset();
        EXPECT_TRUE(spinUntil([&] { return bool(log->destroyed); }, std::chrono::seconds(10)));
        EXPECT_FALSE(log->destroyedOffEventLoop);
        EXPECT_EQ(log->reads.load(), 2); // nothing read after the finish
    }
}

// Opens the root as before, but wraps its release to note the calling thread. The parameters are
// values, so they outlive the suspension in co_await.
QCoro::Task<RootAccess> openRecordingTheReleaseThread(std::function<QCoro::Task<RootAccess>(SharedRoot)> open,
    SharedRoot root, std::shared_ptr<std::optional<bool>> releasedOffEventLoop)
{
    auto opening = open(root);
    RootAccess access = co_await opening;
    // Copied out first, so that the wrapper calls the former release and not itself.
    std::function<QCoro::Task<void>()> release = access.release;
    access.release = [release, releasedOffEventLoop] {
        *releasedOffEventLoop = QThread::currentThread() != eventLoopThread();
        return release();
    };
    co_return access;
}

class DeviceBodySourceFileTest : public testing::HostFilesTest { };

// The last byte is read on a worker; the root's access must still be given back on the
// event loop.
TEST_F(DeviceBodySourceFileTest, ReleasesTheRootAccessOnTheEventLoop)
{
    const QByteArray content = patternOf(3 * kResponseBodyChunkBytes + 5);
    writeFile(QStringLiteral("big.bin"), content);
    FileHostService service = this->service();
    auto releasedOffEventLoop = std::make_shared<std::optional<bool>>();
    // The capture copies the former opener before the assignment replaces it.
    service.openRootAccess = [open = service.openRootAccess, releasedOffEventLoop](SharedRoot root) {
        return openRecordingTheReleaseThread(open, root, releasedOffEventLoop);
    };

    FileContent file = runTask(openFileForRead(service, QStringLiteral("r1"), QStringLiteral("big.bin")));
    // The source owns the reader from the next line on; this pointer stays usable only as long as
    // the source lives.
    const FileContentReader* reader = file.content.get();
    auto source = std::make_shared<DeviceBodySource>(std::move(file.content));
    EXPECT_EQ(runTask(drain(source)), content);
    EXPECT_TRUE(reader->isComplete());
    // Posted by the worker that read the last byte; it may come after the end was seen.
    EXPECT_TRUE(spinUntil([&] { return host().openAccesses == 0; }, std::chrono::seconds(10)));
    // An empty optional would mean that release was never called, so this proves both the call and
    // its thread. finish() comes afterwards and cannot be what gave the access back.
    EXPECT_EQ(*releasedOffEventLoop, std::optional<bool>(false));
    source->finish(true);
}

} // namespace
} // namespace wendaro
