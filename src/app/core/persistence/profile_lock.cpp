#include "core/persistence/profile_lock.h"

#include "core/logging/logger.h"
#include "core/persistence/preferences_file.h"
#include "core/persistence/preferences_store.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <QFile>
#include <QFileInfo>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace wendaro {

namespace {

const Logger kLog(QStringLiteral("Preferences"));

// A lock file replaced by another start between this one's open and its lock is opened
// again; each turn of that race needs another start, so a few turns are plenty.
constexpr int kAttempts = 8;

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

class Descriptor {
public:
    explicit Descriptor(int descriptor = -1)
        : m_descriptor(descriptor)
    {
    }
    ~Descriptor()
    {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_descriptor; }
    int release() { return std::exchange(m_descriptor, -1); }

private:
    int m_descriptor;
};

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the file at `path` is still the one open as `descriptor`: the holder of a lock file
// removes it as it lets go, and a file this process could not open may have been replaced.
bool stillNamed(int descriptor, const QByteArray& path)
{
    struct stat opened { };
    struct stat named { };
    return ::fstat(descriptor, &opened) == 0 && ::stat(path.constData(), &named) == 0
        && sameFile(opened, named);
}

// Whether a process holds a lock on the file, as the kernel's list of locks tells: the one
// way to know it of a file that this process cannot open. None when the list cannot be read.
std::optional<bool> lockedByAnyone(const struct stat& file)
{
    std::ifstream locks("/proc/locks");
    if (!locks) {
        return std::nullopt;
    }
    // Each line names the locked file as <major>:<minor>:<inode>, the device in hexadecimal.
    char name[64];
    std::snprintf(name, sizeof name, "%02x:%02x:%llu", major(file.st_dev), minor(file.st_dev),
        static_cast<unsigned long long>(file.st_ino));
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string field;
        while (fields >> field) {
            if (field == name) {
                return true;
            }
        }
    }
    return false;
}

// Held while a lock file is removed: the holder removing its own and a start replacing one
// it cannot open each take it, so that neither removes a file that another start has just
// made and locked in its place.
class FolderLock {
public:
    explicit FolderLock(const QByteArray& folder)
        : m_descriptor(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        while (m_descriptor.get() >= 0 && ::flock(m_descriptor.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = errno;
                return;
            }
        }
        if (m_descriptor.get() < 0) {
            m_error = errno;
        }
    }
    // Zero once held, else the error.
    int error() const { return m_error; }

private:
    Descriptor m_descriptor;
    int m_error = 0;
};

QByteArray folderOf(const QString& path)
{
    return QFile::encodeName(QFileInfo(path).absolutePath());
}

// Removes the lock file this process cannot open (`seen`) so that the next open makes a new
// one, unless another start has replaced it already; or answers true when a process holds it.
bool replaceUnlessHeld(const QString& preferencesPath, const struct stat& seen)
{
    const QString lockFile = ProfileLock::lockFilePath(preferencesPath);
    const QByteArray path = QFile::encodeName(lockFile);
    const FolderLock folder(folderOf(lockFile));
    if (folder.error() != 0) {
        throw ProfileLockError(preferencesPath,
            QStringLiteral("it cannot be opened, and its folder cannot be locked: ")
                + errorText(folder.error()));
    }
    struct stat now { };
    if (::lstat(path.constData(), &now) != 0 || !sameFile(now, seen)) {
        return false;
    }
    const std::optional<bool> locked = lockedByAnyone(now);
    if (!locked) {
        throw ProfileLockError(preferencesPath,
            QStringLiteral("it cannot be opened, and whether a process holds it cannot be told"));
    }
    if (*locked) {
        return true;
    }
    if (::unlink(path.constData()) != 0) {
        throw ProfileLockError(
            preferencesPath, QStringLiteral("it cannot be opened, nor replaced: ") + errorText(errno));
    }
    kLog.warning(
        QStringLiteral("Replaced a profile lock file that no process held and this one could not open: ")
        + lockFile);
    return false;
}

// The open lock file, or none when it is one this process cannot open (`seen` then describes it).
std::optional<int> openLockFile(const QString& preferencesPath, struct stat* seen)
{
    const QString lockFile = ProfileLock::lockFilePath(preferencesPath);
    const QByteArray path = QFile::encodeName(lockFile);
    int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor >= 0) {
        return descriptor;
    }
    // The cause told is this open's: the one below, when it fails too, fails as a rule for a
    // file that is not there, which a folder that cannot be written is the reason for.
    const int error = errno;
    // A lock needs no writing: a file left read-only, or another user's, is locked as it is.
    if (error == EACCES || error == EPERM) {
        descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (descriptor >= 0) {
            return descriptor;
        }
    }
    if ((error == EACCES || error == EPERM) && ::lstat(path.constData(), seen) == 0) {
        return std::nullopt;
    }
    throw ProfileLockError(preferencesPath, QStringLiteral("it cannot be opened: ") + errorText(error));
}

} // namespace

ProfileLockError::ProfileLockError(const QString& preferencesPath, const QString& cause, Reason reason)
    : std::runtime_error((QStringLiteral("The profile lock file ")
        + ProfileLock::lockFilePath(preferencesPath) + QStringLiteral(" cannot be taken: ") + cause)
                             .toStdString())
    , m_preferencesPath(preferencesPath)
    , m_reason(reason)
{
}

QString ProfileLockError::lockFile() const
{
    return ProfileLock::lockFilePath(m_preferencesPath);
}

QString ProfileLock::lockFilePath(const QString& preferencesPath)
{
    return preferencesPath + QStringLiteral(".lock");
}

std::unique_ptr<ProfileLock> ProfileLock::tryTake(const QString& preferencesPath)
{
    const QString lockFile = lockFilePath(preferencesPath);
    try {
        ensurePreferencesFolder(preferencesPath);
    } catch (const PreferencesStoreError& error) {
        throw ProfileLockError(preferencesPath, QString::fromUtf8(error.what()));
    }
    const QByteArray path = QFile::encodeName(lockFile);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        struct stat seen { };
        const std::optional<int> opened = openLockFile(preferencesPath, &seen);
        if (!opened) {
            if (replaceUnlessHeld(preferencesPath, seen)) {
                return nullptr;
            }
            continue;
        }
        Descriptor descriptor(*opened);
        if (::flock(descriptor.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                return nullptr;
            }
            throw ProfileLockError(
                preferencesPath, QStringLiteral("it cannot be locked: ") + errorText(errno));
        }
        if (!stillNamed(descriptor.get(), path)) {
            continue;
        }
        // For a person looking at it: the holder's process id (a file opened read-only keeps what it had).
        if (::ftruncate(descriptor.get(), 0) == 0) {
            const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
            [[maybe_unused]] const ssize_t written
                = ::write(descriptor.get(), pid.constData(), size_t(pid.size()));
        }
        return std::unique_ptr<ProfileLock>(new ProfileLock(lockFile, descriptor.release()));
    }
    throw ProfileLockError(preferencesPath, QStringLiteral("it was replaced again at each try"));
}

ProfileLock::ProfileLock(QString path, int descriptor)
    : m_path(std::move(path))
    , m_descriptor(descriptor)
{
}

ProfileLock::~ProfileLock()
{
    const QByteArray path = QFile::encodeName(m_path);
    {
        const FolderLock folder(folderOf(m_path));
        if (folder.error() == 0 && stillNamed(m_descriptor, path)) {
            ::unlink(path.constData());
        }
    }
    ::close(m_descriptor);
}

} // namespace wendaro
