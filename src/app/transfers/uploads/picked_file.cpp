/*
 * Gives the size and content of a path chosen on this computer, the size through a worker call and
 * the content through a new stream for each openRead().
 */
#include "transfers/uploads/picked_file.h"

#include "core/async/file_work.h"
#include "transfers/uploads/local_file_byte_stream.h"

#include <qcoro/qcorofuture.h>
#include <QFileInfo>
#include <stdexcept>

namespace wendaro {

LocalPickedFile::LocalPickedFile(QString path)
    : m_path(std::move(path))
{
}

QCoro::Task<qint64> LocalPickedFile::length() const
{
    const QString path = m_path;
    QFuture<qint64> reading = runFileWork([path] {
        const QFileInfo info(path);
        // A folder or a missing path fails here, so length() throws instead of giving a size of 0.
        if (!info.isFile())
            throw std::runtime_error(QStringLiteral("Cannot read %1").arg(path).toStdString());
        return info.size();
    });
    const qint64 size = co_await reading;
    co_return size;
}

std::unique_ptr<ByteStream> LocalPickedFile::openRead() const
{
    return std::make_unique<LocalFileByteStream>(m_path);
}

} // namespace wendaro
