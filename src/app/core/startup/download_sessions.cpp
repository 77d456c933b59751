#include "core/startup/download_sessions.h"

#include "core/logging/logger.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

namespace wendaro {

namespace {

const Logger kLog("DownloadCache");

std::string nativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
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
    if (::mkdir(native.c_str(), 0700) != 0 && errno != EEXIST) {
        throw DownloadSessionsFolderError(QStringLiteral("Cannot create %1: %2")
                                              .arg(path, QString::fromLocal8Bit(std::strerror(errno)))
                                              .toStdString());
    }
    struct stat info { };
    if (::lstat(native.c_str(), &info) != 0) {
        throw DownloadSessionsFolderError(QStringLiteral("Cannot inspect %1: %2")
                                              .arg(path, QString::fromLocal8Bit(std::strerror(errno)))
                                              .toStdString());
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        throw DownloadSessionsFolderError(
            QStringLiteral("%1 is not a folder of this user").arg(path).toStdString());
    }
    if ((info.st_mode & 07777) != 0700 && ::chmod(native.c_str(), 0700) != 0) {
        throw DownloadSessionsFolderError(QStringLiteral("Cannot make %1 private: %2")
                                              .arg(path, QString::fromLocal8Bit(std::strerror(errno)))
                                              .toStdString());
    }
    return path;
}

void clearDownloadSessions()
{
    // remove_all looks at links with symlink_status: it removes a link, never its target.
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(nativePath(downloadSessionsPath())), error);
    if (error) {
        kLog.warning(QStringLiteral("Failed to clear abandoned download sessions"),
            QString::fromStdString(error.message()));
    }
}

QCoro::Task<void> startDownloadSessionsCleanup()
{
    static bool running = false;
    if (running) {
        co_return;
    }
    running = true;
    // Beside the rest of the start-up, not before it.
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    co_await turn;
    clearDownloadSessions();
    running = false;
}

} // namespace wendaro
