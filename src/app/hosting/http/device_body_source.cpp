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

void DeviceBodySource::startRead(size_t chunks)
{
    // A chunk sent before is read into again once the connection has let go of it: a fresh
    // buffer per chunk, made on one thread and freed on another, costs the allocator fresh
    // pages (faults and zeroing) for every chunk.
    QList<QByteArray> buffers;
    for (QByteArray& sent : m_sent) {
        if (size_t(buffers.size()) < chunks && !sent.isNull() && sent.isDetached()) {
            buffers.append(std::exchange(sent, QByteArray()));
        }
    }
    while (size_t(buffers.size()) < chunks) {
        buffers.append(chunkBuffer(kChunkPageOffsets[m_buffersMade++ % std::size(kChunkPageOffsets)]));
    }
    m_reading
        = runFileWork([device = m_device, buffers = std::move(buffers), stop = m_stop]() mutable -> Read {
              Read read;
              for (QByteArray& buffer : buffers) {
                  if (stop->load()) {
                      break; // nobody sends what would be read now
                  }
                  buffer.resize(kResponseBodyChunkBytes);
                  const qint64 got = device->read(buffer.data(), buffer.size());
                  if (got < 0) {
                      read.failure = device->errorString();
                      break;
                  }
                  if (got == 0) {
                      read.ended = true;
                      break;
                  }
                  buffer.truncate(got);
                  read.chunks.append(std::move(buffer));
                  if (got < kResponseBodyChunkBytes) {
                      break; // the rest may not be there yet: hand on what came
                  }
              }
              return read;
          });
}

QCoro::Task<std::optional<QByteArray>> DeviceBodySource::next()
{
    if (m_finished) {
        co_return std::nullopt;
    }
    if (m_ready.empty() && !m_ended) {
        if (!m_reading) {
            // The first chunk is read alone, so that the answer starts as soon as it can.
            startRead(1);
        }
        QFuture<Read> reading = *m_reading;
        co_await reading;
        m_reading.reset();
        if (m_finished) {
            co_return std::nullopt; // finished while the read ran: nobody sends these chunks
        }
        Read read = reading.takeResult();
        for (QByteArray& chunk : read.chunks) {
            // Kept here too, so that the buffer is read into again once nobody else holds it.
            m_sent[m_nextSent] = chunk;
            m_nextSent = (m_nextSent + 1) % m_sent.size();
            m_ready.push_back(std::move(chunk));
        }
        m_failure = read.failure;
        m_ended = read.ended || !read.failure.isNull();
        if (!m_ended) {
            // Read ahead while these chunks go out.
            startRead(kChunksPerRead);
        }
    }
    if (m_ready.empty()) {
        if (!m_failure.isNull()) {
            const QString failure = std::exchange(m_failure, QString());
            throw std::runtime_error(("Reading the response body failed: " + failure).toStdString());
        }
        co_return std::nullopt;
    }
    QByteArray chunk = std::move(m_ready.front());
    m_ready.pop_front();
    co_return chunk;
}

void DeviceBodySource::finish(bool completed)
{
    if (std::exchange(m_finished, true)) {
        return;
    }
    m_stop->store(true);
    m_ready.clear();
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
