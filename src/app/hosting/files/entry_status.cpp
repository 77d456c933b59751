/*
 * Turns a POSIX stat result into an EntryStatus and its microseconds into milliseconds.
 */
#include "hosting/files/entry_status.h"

#include <sys/stat.h>

namespace wendaro {

qint64 EntryStatus::modifiedMs() const
{
    // Division truncates towards zero, so a negative remainder takes one more off: -1500 gives -1
    // and -500, hence -2.
    const qint64 quotient = modifiedMicros / 1000;
    return modifiedMicros % 1000 < 0 ? quotient - 1 : quotient;
}

EntryStatus EntryStatus::fromStat(const struct stat& status)
{
    EntryStatus result;
    // Pipes, sockets and devices match no branch and stay EntryType::other.
    if (S_ISREG(status.st_mode)) {
        result.type = EntryType::file;
    } else if (S_ISDIR(status.st_mode)) {
        result.type = EntryType::directory;
    } else if (S_ISLNK(status.st_mode)) {
        result.type = EntryType::link;
    }
    result.sizeBytes = qint64(status.st_size);
    result.modifiedMicros = qint64(status.st_mtim.tv_sec) * 1000000 + qint64(status.st_mtim.tv_nsec) / 1000;
    result.device = status.st_dev;
    result.inode = status.st_ino;
    return result;
}

} // namespace wendaro
