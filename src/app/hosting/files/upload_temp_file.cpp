#include "hosting/files/upload_temp_file.h"

#include "core/async/file_work.h"
#include "hosting/files/file_host_error.h"
#include "hosting/files/host_entry_resolution.h"
#include "hosting/files/host_paths.h"
#include "hosting/files/os_error_map.h"

#include <cerrno>
#include <fcntl.h>
#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <sys/stat.h>

namespace wendaro {

namespace {

// Bytes gathered before a write goes to a worker: large enough that the hand-over costs
// nothing beside the write, small enough to keep an upload's memory low. The chunks are
// kept as they came, not copied into one buffer.
constexpr qsizetype kBlockBytes = 1024 * 1024;
// How far the data runs ahead of what was pushed towards the disk.
constexpr qint64 kWriteBehindBytes = 8 * 1024 * 1024;

} // namespace

// Used by one worker at a time: each write waits for the one before it.
struct UploadTempFile::State {
    FileDescriptor file;
    HostFolder folder; // the one the file was opened in
    QString name;
    EntryStatus identity; // the device and inode of the file
    std::shared_ptr<HostFileSystem> fileSystem;
    QString path;
    qint64 written = 0;
    qint64 pushedTo = 0; // written out up to here, not yet waited for
    qint64 settledTo = 0; // on the disk up to here

    [[noreturn]] void fail(int error, const QString& message)
    {
        file.reset();
        throw UploadWriteError(mapOsError(FileSystemError(message, path, error)).code());
    }

    void write(const QList<QByteArray>& chunks)
    {
        if (!file.isValid()) {
            fail(EBADF, QStringLiteral("Write failed"));
        }
        qint64 size = 0;
        for (const QByteArray& bytes : chunks) {
            if (const int error = fileSystem->write(file.get(), bytes.constData(), bytes.size());
                error != 0) {
                fail(error, QStringLiteral("Write failed"));
            }
            size += bytes.size();
        }
        written += size;
        if (written - pushedTo >= kWriteBehindBytes) {
            // The window before the last one is waited for, so the dirty data stays bounded
            // while the disk keeps busy with the newest.
            settle(pushedTo);
            if (const int error = fileSystem->writeOut(file.get(), pushedTo, written - pushedTo, false);
                error != 0) {
                fail(error, QStringLiteral("Write failed"));
            }
            pushedTo = written;
        }
    }

    void settle(qint64 upTo)
    {
        if (upTo > settledTo) {
            if (const int error = fileSystem->writeOut(file.get(), settledTo, upTo - settledTo, true);
                error != 0) {
                fail(error, QStringLiteral("Write failed"));
            }
            settledTo = upTo;
        }
    }
};

UploadTempFile::UploadTempFile(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

UploadTempFile::~UploadTempFile() = default;

QCoro::Task<UploadTempFile> UploadTempFile::open(
    const FileHostService& service, const QString& rootRealPath, const UploadTarget& target)
{
    QFuture<std::shared_ptr<State>> opening = runFileWork([rootRealPath, target,
                                                              fileSystem = service.fileSystem] {
        const HostFolder folder = checkEntryTypeAndContainment(
            rootRealPath, normalizeRelativePath(target.parentPath), ExpectedKind::directory)
                                      .openAsFolder();
        const QString name = lastPathSegment(target.tempPath);
        if (!name.startsWith(QLatin1String(kTempUploadPrefix), Qt::CaseInsensitive)
            || QFileInfo(target.tempPath).path() != folder.path()) {
            throw FileHostError(FileErrorCode::sessionInvalid);
        }
        FileDescriptor file(::openat(folder.fd(), HostFolder::encodeName(name).constData(),
            O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!file.isValid()) {
            if (errno == ENOENT || errno == ELOOP) {
                throw FileHostError(FileErrorCode::sessionInvalid);
            }
            throw mapOsError(FileSystemError::fromErrno(QStringLiteral("Cannot open file"), target.tempPath));
        }
        struct stat status { };
        if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
            throw FileHostError(FileErrorCode::sessionInvalid);
        }
        ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
        auto state = std::make_shared<State>(State {
            std::move(file), folder, name, EntryStatus::fromStat(status), fileSystem, target.tempPath });
        return state;
    });
    std::shared_ptr<State> state = co_await opening;
    co_return UploadTempFile(std::move(state));
}

bool UploadTempFile::isOpen() const
{
    return m_state && m_state->file.isValid();
}

QCoro::Task<void> UploadTempFile::awaitWriteUnderWay()
{
    if (m_underWay.isValid()) {
        QFuture<void> underWay = std::exchange(m_underWay, QFuture<void>());
        co_await underWay;
    }
}

QCoro::Task<void> UploadTempFile::write(QByteArray chunk)
{
    m_blockBytes += chunk.size();
    m_block.append(std::move(chunk));
    if (m_blockBytes < kBlockBytes) {
        co_return;
    }
    co_await awaitWriteUnderWay();
    m_blockBytes = 0;
    m_underWay = runFileWork(
        [state = m_state, block = std::exchange(m_block, QList<QByteArray>())] { state->write(block); });
}

QCoro::Task<void> UploadTempFile::finish()
{
    co_await awaitWriteUnderWay();
    m_blockBytes = 0;
    QFuture<void> finishing
        = runFileWork([state = m_state, block = std::exchange(m_block, QList<QByteArray>())] {
              if (!block.isEmpty()) {
                  state->write(block);
              }
              if (!state->file.isValid()) {
                  state->fail(EBADF, QStringLiteral("Write failed"));
              }
              if (const int error = state->file.reset(); error != 0) {
                  state->fail(error, QStringLiteral("Close failed"));
              }
          });
    co_await finishing;
}

QCoro::Task<void> UploadTempFile::close()
{
    m_block.clear();
    m_blockBytes = 0;
    try {
        co_await awaitWriteUnderWay();
    } catch (...) {
        // Closing ignores a write that failed.
    }
    QFuture<void> closing = runFileWork([state = m_state] { state->file.reset(); });
    co_await closing;
}

QCoro::Task<void> UploadTempFile::remove()
{
    QCoro::Task<void> closing = close();
    co_await closing;
    QFuture<void> removing = runFileWork([state = m_state] {
        try {
            const std::optional<EntryStatus> status = state->folder.statusOf(state->name);
            if (status && status->type == EntryType::file && status->device == state->identity.device
                && status->inode == state->identity.inode) {
                state->fileSystem->remove(state->folder.fd(), HostFolder::encodeName(state->name), false);
            }
        } catch (...) {
            // Removing is a clean-up: it never fails its caller.
        }
    });
    co_await removing;
}

} // namespace wendaro
