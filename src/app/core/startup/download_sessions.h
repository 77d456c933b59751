#pragma once

#include <memory>
#include <QCoro/QCoroTask>
#include <QString>
#include <stdexcept>

namespace wendaro {

inline constexpr char kDownloadSessionsFolderName[] = "wendaro_download_sessions";

class DownloadSessionsFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "wendaro_download_sessions" in the temporary folder.
QString downloadSessionsPath();

// The temporary folder may be shared by every user of the computer: the sessions folder is
// made private (0700) when this user creates it, and one that is a link, no folder or owned
// by someone else is refused (DownloadSessionsFolderError), so that no other user can read
// or plant the files of a download. Answers the folder's path.
QString ensureDownloadSessionsFolder();

// One download session folder inside the sessions folder, held under a lock for as long as
// this object lives, so that the start-up cleanup of another running instance leaves it
// alone. The lock dies with the process, so the folders of a crashed run are cleaned up.
// Blocking: create and remove it on a worker.
class DownloadSessionFolder {
public:
    // Makes the sessions folder when needed (ensureDownloadSessionsFolder) and in it the
    // folder named by the session id, locked. Throws DownloadSessionsFolderError.
    static std::shared_ptr<DownloadSessionFolder> create(const QString& sessionId);
    ~DownloadSessionFolder();
    DownloadSessionFolder(const DownloadSessionFolder&) = delete;
    DownloadSessionFolder& operator=(const DownloadSessionFolder&) = delete;

    const QString& path() const { return m_path; }
    // Deletes the folder with all its content, then lets go of the lock; throws on failure.
    void remove();

private:
    DownloadSessionFolder(QString path, int lockFd);

    QString m_path;
    int m_lockFd = -1;
};

// Deletes the sessions folder with everything in it, except the session folders that a
// running instance holds; never follows a link (a link in its place is removed itself). A
// failure is logged on "DownloadCache" and goes no further. Blocking.
void clearDownloadSessions();

// The start-up cleanup, on a worker; a request while one runs starts no second one.
QCoro::Task<void> startDownloadSessionsCleanup();
// Completes once a cleanup that is running has finished; at once when none runs.
QCoro::Task<void> downloadSessionsCleanupFinished();

} // namespace wendaro
