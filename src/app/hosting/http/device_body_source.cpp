#include "hosting/http/device_body_source.h"

#include "core/async/file_work.h"
#include "hosting/http/http_server_limits.h"

#include <iterator>
#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QThread>
#include <stdexcept>

namespace wendaro {

namespace {

bool onEventLoopThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return !application || QThread::currentThread() == application->thread();
}

// The last owner of the device may be a read that ended on a worker after the source went
// away; the device (a QObject of the event loop's thread) is then destroyed there.
std::shared_ptr<QIODevice> sharedOnEventLoop(std::unique_ptr<QIODevice> device)
{
    return std::shared_ptr<QIODevice>(device.release(), [](QIODevice* owned) {
        if (onEventLoopThread()) {
            delete owned;
        } else {
            runOnEventLoop([owned] { delete owned; });
        }
    });
}

constexpr qsizetype kPageBytes = 4096;

// Where in its page each new chunk buffer starts, taken in turn. On this kind of processor a
// large copy runs many times slower when its destination lies a few bytes past its source
// within a 4 KiB page, and a chunk is copied twice that way round unless placed well: the
// file's bytes from the page cache (page-aligned) into it, and it into the TLS layer's record
// buffer, which lies wherever the allocator put it. Starting well into a page keeps clear of
// the first; a different start for each buffer means that a record buffer placed badly for
// one of them is placed well for the others, instead of every chunk of a download crawling.
constexpr qsizetype kChunkPageOffsets[] = { 256, 1280, 2304, 3328, 768, 1792, 2816, 3840 };

QByteArray chunkBuffer(qsizetype pageOffset)
{
    QByteArray buffer(kResponseBodyChunkBytes + kPageBytes, Qt::Uninitialized);
    const auto start = qsizetype(reinterpret_cast<quintptr>(buffer.constData()) % kPageBytes);
    // An unshared array drops bytes at its front by moving its start, without copying.
    buffer.remove(0, (pageOffset - start + kPageBytes) % kPageBytes);
    buffer.resize(kResponseBodyChunkBytes);
    return buffer;
}

} // namespace

DeviceBodySource::DeviceBodySource(std::unique_ptr<QIODevice> device, std::function<void(bool)> onFinish)
    : m_device(sharedOnEventLoop(std::move(device)))
    , m_onFinish(std::move(onFinish))
{
}

void DeviceBodySource::startRead()
{
    // A chunk sent before is read into again once the connection has let go of it: a fresh
    // buffer per chunk, made on one thread and freed on another, costs the allocator fresh
    // pages (faults and zeroing) for every chunk.
    QByteArray buffer;
    for (QByteArray& sent : m_sent) {
        if (sent.isDetached()) {
            buffer = std::exchange(sent, QByteArray());
            break;
        }
    }
    if (buffer.isNull()) {
        buffer = chunkBuffer(kChunkPageOffsets[m_buffersMade++ % std::size(kChunkPageOffsets)]);
    }
    m_reading = runFileWork([device = m_device, buffer = std::move(buffer)]() mutable -> Read {
        buffer.resize(kResponseBodyChunkBytes);
        Read read { std::move(buffer), QString() };
        const qint64 got = device->read(read.chunk.data(), read.chunk.size());
        if (got < 0) {
            read.failure = device->errorString();
            read.chunk.clear();
        } else {
            read.chunk.truncate(got);
        }
        return read;
    });
}

QCoro::Task<std::optional<QByteArray>> DeviceBodySource::next()
{
    if (m_ended || m_finished) {
        co_return std::nullopt;
    }
    if (!m_reading) {
        startRead();
    }
    QFuture<Read> reading = *m_reading;
    co_await reading;
    m_reading.reset();
    if (m_finished) {
        co_return std::nullopt; // finished while the read ran: nobody sends this chunk
    }
    Read read = reading.takeResult();
    if (!read.failure.isNull()) {
        m_ended = true;
        throw std::runtime_error(("Reading the response body failed: " + read.failure).toStdString());
    }
    if (read.chunk.isEmpty()) {
        m_ended = true;
        co_return std::nullopt;
    }
    // Read ahead while this chunk goes out.
    startRead();
    m_sent[m_nextSent] = read.chunk;
    m_nextSent = (m_nextSent + 1) % m_sent.size();
    co_return std::move(read.chunk);
}

void DeviceBodySource::finish(bool completed)
{
    if (std::exchange(m_finished, true)) {
        return;
    }
    auto closeAndReport = [device = m_device, onFinish = std::exchange(m_onFinish, {}), completed] {
        device->close();
        if (onFinish) {
            onFinish(completed);
        }
    };
    if (m_reading && !m_reading->isFinished()) {
        // A read ahead still runs on the device; it is closed once that read has ended.
        closeAfter(*m_reading, std::move(closeAndReport));
        return;
    }
    closeAndReport();
}

// Awaited, not chained with QFuture::then: this Qt's continuation could run twice when the
// read ended on its worker just as it was attached, the second time with its function and
// promise already moved away (a crash on the event loop at the end of a download).
QCoro::Task<void> DeviceBodySource::closeAfter(QFuture<Read> reading, std::function<void()> close)
{
    co_await reading;
    close();
}

} // namespace wendaro
