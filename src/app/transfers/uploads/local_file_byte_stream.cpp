/*
 * Reads a file chunk by chunk through worker calls that next() awaits. The QFile stays in m_file
 * from the first successful open until close(). m_ended makes the end final: once it is set, a new
 * pull neither opens nor reads.
 */
#include "transfers/uploads/local_file_byte_stream.h"

#include "core/async/file_work.h"

#include <qcoro/qcorofuture.h>
#include <QFile>
#include <stdexcept>

namespace wendaro {

LocalFileByteStream::LocalFileByteStream(QString path)
    : m_path(std::move(path))
{
}

LocalFileByteStream::~LocalFileByteStream() = default;

QCoro::Task<std::optional<QByteArray>> LocalFileByteStream::next()
{
    if (m_ended)
        co_return std::nullopt;
    if (!m_file) {
        auto file = std::make_shared<QFile>(m_path);
        QFuture<bool> opening = runFileWork([file] { return file->open(QIODevice::ReadOnly); });
        const bool opened = co_await opening;
        if (!opened)
            throw std::runtime_error(
                QStringLiteral("Cannot open %1: %2").arg(m_path, file->errorString()).toStdString());
        // Stored only after a successful open, so a pull after a failed one tries to open the file
        // again.
        m_file = file;
    }
    std::shared_ptr<QFile> file = m_file;
    QFuture<QByteArray> reading = runFileWork([file] {
        QByteArray chunk(kChunkBytes, Qt::Uninitialized);
        const qint64 count = file->read(chunk.data(), kChunkBytes);
        if (count < 0)
            throw std::runtime_error(file->errorString().toStdString());
        chunk.truncate(count);
        return chunk;
    });
    QByteArray chunk = co_await reading;
    // A read of 0 bytes is the end: 600 KiB come as 256, 256 and 88 KiB, and the fourth pull
    // closes the file.
    if (chunk.isEmpty()) {
        m_ended = true;
        co_await close();
        co_return std::nullopt;
    }
    co_return chunk;
}

QCoro::Task<void> LocalFileByteStream::close()
{
    m_ended = true;
    // The exchange empties m_file before the await, so a second close() finds nothing to close.
    if (std::shared_ptr<QFile> file = std::exchange(m_file, nullptr)) {
        QFuture<void> closing = runFileWork([file] { file->close(); });
        co_await closing;
    }
}

} // namespace wendaro
