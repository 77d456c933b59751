#pragma once

#include <QString>
#include <sys/stat.h>
#include <sys/types.h>

namespace wendaro {

enum class EntryType { file, directory, link, other };

// What the file system says of one entry, read without following a link.
struct EntryStatus {
    EntryType type = EntryType::other;
    qint64 sizeBytes = 0;
    qint64 modifiedMicros = 0; // since the epoch
    dev_t device = 0;
    ino_t inode = 0;

    // Whole milliseconds, rounded towards minus infinity.
    qint64 modifiedMs() const;

    static EntryStatus fromStat(const struct stat& status);
};

} // namespace wendaro
