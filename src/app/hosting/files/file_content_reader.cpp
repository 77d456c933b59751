/*
 * Reads an open file as a device and counts down from the announced size. The last byte, a
 * failure, close and destruction all lead to finish(), which closes the descriptor and hands the
 * root access back at most once.
 */
#include "hosting/files/file_content_reader.h"

#include "core/async/file_work.h"
#include "hosting/files/root_access_scope.h"

#include <cerrno>
#include <cstring>
#include <QCoreApplication>
#include <QThread>
#include <unistd.h>

namespace wendaro {

FileContentReader::FileContentReader(FileDescriptor file, qint64 size, RootAccess access, QString path)
    : m_file(std::move(file))
    , m_size(size)
    , m_remaining(size)
    , m_access(std::move(access))
    , m_path(std::move(path))
{
    // Unbuffered, so that QIODevice does not read ahead and m_remaining follows what the caller
    // asked for.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // An empty file has no last byte whose read could complete it, so it is complete from the
    // start.
    m_complete = m_size == 0;
    if (m_complete) {
        finish();
    }
}

FileContentReader::~FileContentReader()
{
    finish();
}

void FileContentReader::close()
{
    finish();
    QIODevice::close();
}

void FileContentReader::finish()
{
    m_file.reset();
    if (!m_access) {
        return;
    }
    // Emptying m_access before the release makes a later finish() return early, as when
    // destruction follows close().
    RootAccess access = *std::exchange(m_access, std::nullopt);
    const QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() != application->thread()) {
        // Read to its end on a file-work thread: the release belongs to the event loop.
        runOnEventLoop([access] { QCoro::Task<void> release = detail::releaseRootAccess(access); });
        return;
    }
    // Nothing can wait for it here; the release runs on by itself.
    QCoro::Task<void> release = detail::releaseRootAccess(std::move(access));
}

qint64 FileContentReader::fail(const QString& message)
{
    m_failed = true;
    setErrorString(message + QStringLiteral(": ") + m_path);
    finish();
    return -1;
}

qint64 FileContentReader::readData(char* data, qint64 maxSize)
{
    if (m_complete) {
        return 0; // the announced size went out: the end, not a failure
    }
    if (m_failed || !m_file.isValid()) {
        return -1;
    }
    // With 10 bytes remaining and 4096 asked for, only 10 are read, which keeps out bytes appended
    // since the opening.
    const qint64 wanted = std::min(maxSize, m_remaining);
    ssize_t got;
    do {
        got = ::read(m_file.get(), data, size_t(wanted));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // The file ended although m_remaining still counts bytes to come.
    if (got == 0) {
        return fail(QStringLiteral("The file became shorter while it was read"));
    }
    m_remaining -= got;
    if (m_remaining == 0) {
        m_complete = true;
        finish();
    }
    return got;
}

} // namespace wendaro
