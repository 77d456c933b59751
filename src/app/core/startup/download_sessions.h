#pragma once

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

// Deletes the sessions folder with everything in it, never following a link (a link in its
// place is removed itself). A failure is logged on "DownloadCache" and goes no further.
void clearDownloadSessions();

// The start-up cleanup, on the next turn of the event loop; a request while one is pending
// or running starts no second one.
QCoro::Task<void> startDownloadSessionsCleanup();

} // namespace wendaro
