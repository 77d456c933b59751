/*
 * Gives each download session a private folder under the temporary directory and clears away those
 * that no live process holds. Ownership is shown by flock: the holder keeps the folder's lock file
 * open and locked, and the cleanup probes that lock without waiting. Creation can race with a
 * cleanup in another process, so create checks its lock after taking it and starts over when the
 * file has gone. Within this process a shared signal marks a running cleanup; create does not look
 * at it, so callers await downloadSessionsCleanupFinished first.
 */
#include "core/startup/download_sessions.h"

#include "core/async/completion_signal.h"
#include "core/async/file_work.h"
#include "core/logging/logger.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wendaro {

namespace {

const Logger kLog("DownloadCache");

constexpr char kLockFileName[] = ".lock";
// A cleanup of another instance may delete a new folder between its creation and its lock.
constexpr int kCreateAttempts = 5;

std::string nativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Reads errno when called, so no other system call may come between the failure and this.
QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The cleanup that is running, for new session folders to wait on.
std::optional<CompletionSignal>& runningCleanup()
{
    // Empty while no cleanup runs. No mutex guards it, so the coroutines that use it must run on
    // one thread.
    static std::optional<CompletionSignal> running;
    return running;
}

// Whether a running instance holds the session folder; a folder without a lock file is
// left over from a crash or from an older version.
bool isHeldByLiveInstance(const std::filesystem::path& folder)
{
    const std::string lock = (folder / kLockFileName).string();
    // With O_NOFOLLOW a link in place of the lock file fails to open, and the folder then counts
    // as not held.
    const int fd = ::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Only EWOULDBLOCK proves a holder. flock locks belong to the open file, not the process, so a
    // session held by this same process is seen as held too. If the probe does get the lock, the
    // close below gives it back.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace

QString downloadSessionsPath()
{
    return QDir::tempPath() + QLatin1Char('/') + QString::fromLatin1(kDownloadSessionsFolderName);
}

QString ensureDownloadSessionsFolder()
{
    const QString path = downloadSessionsPath();
    const std::string native = nativePath(path);
    // An existing entry is accepted here whatever it is; the checks below decide whether it can be
    // used.
    if (::mkdir(native.c_str(), 0700) != 0 && errno != EEXIST) {
        throw DownloadSessionsFolderError(
            QStringLiteral("Cannot create %1: %2").arg(path, errnoText()).toStdString());
    }
    struct stat info { };
    // lstat describes a link itself instead of its target, so a link to a folder fails the S_ISDIR
    // test below.
    if (::lstat(native.c_str(), &info) != 0) {
        throw DownloadSessionsFolderError(
            QStringLiteral("Cannot inspect %1: %2").arg(path, errnoText()).toStdString());
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        throw DownloadSessionsFolderError(
            QStringLiteral("%1 is not a folder of this user").arg(path).toStdString());
    }
    // The mask includes the setuid, setgid and sticky bits: 0755 and 01700 are both reset to 0700,
    // while an exact 0700 skips the chmod.
    if ((info.st_mode & 07777) != 0700 && ::chmod(native.c_str(), 0700) != 0) {
        throw DownloadSessionsFolderError(
            QStringLiteral("Cannot make %1 private: %2").arg(path, errnoText()).toStdString());
    }
    return path;
}

// Takes over lockFd, which must already be locked; closing it is what releases the lock.
DownloadSessionFolder::DownloadSessionFolder(QString path, int lockFd)
    : m_path(std::move(path))
    , m_lockFd(lockFd)
{
}

DownloadSessionFolder::~DownloadSessionFolder()
{
    // The descriptor is -1 once remove has run, and must not be closed a second time.
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
    }
}

// Session ids must differ between live objects: a second create for an id still held waits in
// flock until the first holder lets go.
std::shared_ptr<DownloadSessionFolder> DownloadSessionFolder::create(const QString& sessionId)
{
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const QString path = ensureDownloadSessionsFolder() + QLatin1Char('/') + sessionId;
        const std::string native = nativePath(path);
        if (::mkdir(native.c_str(), 0700) != 0 && errno != EEXIST) {
            // The sessions folder was deleted after it was ensured; the next attempt makes it
            // again.
            if (errno == ENOENT) {
                continue;
            }
            throw DownloadSessionsFolderError(
                QStringLiteral("Cannot create %1: %2").arg(path, errnoText()).toStdString());
        }
        const std::string lock = native + "/" + kLockFileName;
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            // The session folder itself was deleted before its lock file could be made, so both
            // are created anew.
            if (errno == ENOENT) {
                continue;
            }
            throw DownloadSessionsFolderError(
                QStringLiteral("Cannot lock %1: %2").arg(path, errnoText()).toStdString());
        }
        // Blocks only while another instance's cleanup is deleting this very folder.
        struct stat held { };
        struct stat named { };
        // A lock on a deleted file protects nothing. If the open file is inode 51 but the name now
        // leads to inode 60, or to nothing, another process would not see this lock; the
        // descriptor is closed and the attempt repeated.
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && ::lstat(lock.c_str(), &named) == 0
            && held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
            return std::shared_ptr<DownloadSessionFolder>(new DownloadSessionFolder(path, fd));
        }
        ::close(fd);
    }
    throw DownloadSessionsFolderError(
        QStringLiteral("Cannot hold a download session folder for %1").arg(sessionId).toStdString());
}

void DownloadSessionFolder::remove()
{
    std::error_code error;
    // Deletes while the lock is still held, so that a cleanup elsewhere skips the folder
    // meanwhile. The error is kept until the descriptor is closed, so the lock is released even
    // when deletion fails and a later cleanup can take what remains.
    std::filesystem::remove_all(std::filesystem::path(nativePath(m_path)), error);
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    if (error) {
        throw std::filesystem::filesystem_error("Cannot delete " + nativePath(m_path), error);
    }
}

void clearDownloadSessions()
{
    const std::filesystem::path sessions(nativePath(downloadSessionsPath()));
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(sessions, error);
    // A missing sessions folder is the normal case after a full cleanup and ends here without a
    // log line.
    if (error || !std::filesystem::exists(status)) {
        return;
    }
    // remove_all looks at links with symlink_status: it removes a link, never its target.
    if (!std::filesystem::is_directory(status)) {
        std::filesystem::remove_all(sessions, error);
    } else {
        std::filesystem::directory_iterator children(sessions, error);
        for (const std::filesystem::directory_entry& child : children) {
            std::error_code childError;
            // Only real folders are probed for a lock; plain files and links directly in the
            // sessions folder are deleted at once.
            if (child.is_directory(childError) && !child.is_symlink(childError)
                && isHeldByLiveInstance(child.path())) {
                continue;
            }
            std::filesystem::remove_all(child.path(), childError);
            // Keeps the first failure for the log and goes on, so one stubborn folder does not
            // stop the others from being cleared.
            if (childError && !error) {
                error = childError;
            }
        }
        // Stays while a running instance holds a session in it.
        std::error_code notEmpty;
        // Unlike remove_all, this deletes the folder only when it is empty; the failure otherwise
        // is expected and stays out of the log.
        std::filesystem::remove(sessions, notEmpty);
    }
    if (error) {
        kLog.warning(QStringLiteral("Failed to clear abandoned download sessions"),
            QString::fromStdString(error.message()));
    }
}

QCoro::Task<void> startDownloadSessionsCleanup()
{
    if (runningCleanup()) {
        co_await *runningCleanup();
        co_return;
    }
    // Set before the first wait, so that a session folder asked for right after the start
    // already waits for it.
    runningCleanup().emplace();
    QFuture<void> work = runFileWork([] { clearDownloadSessions(); });
    co_await work;
    // Taken out before the reset destroys the stored signal. The slot is emptied before
    // completing, so that a resumed waiter finds no cleanup running and could start a new one.
    CompletionSignal done = *runningCleanup();
    runningCleanup().reset();
    done.complete();
}

QCoro::Task<void> downloadSessionsCleanupFinished()
{
    if (runningCleanup()) {
        // A local signal is awaited because the cleanup empties the shared slot before it
        // completes.
        const CompletionSignal running = *runningCleanup();
        co_await running;
    }
}

} // namespace wendaro
