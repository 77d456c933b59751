#pragma once

#include <memory>
#include <optional>
#include <QString>

struct __dirstream;

namespace wendaro {

class HostFileSystem;
class HostFolder;

// Reads a folder's direct entries one at a time, so that a listing that stops early does
// not read the rest of a huge folder. "." and ".." are not reported.
class FolderEnumerator {
public:
    // Reads through `fileSystem` when one is given. Throws FileSystemError.
    explicit FolderEnumerator(const HostFolder& folder, std::shared_ptr<HostFileSystem> fileSystem = {});
    FolderEnumerator(const FolderEnumerator&) = delete;
    FolderEnumerator& operator=(const FolderEnumerator&) = delete;
    ~FolderEnumerator();

    // The next name, or nothing at the end; throws FileSystemError when reading fails.
    std::optional<QString> next();
    // The next name as the folder gave it, valid until the next call; null at the end. `type`,
    // when given, receives the entry's type as the folder reports it (DT_UNKNOWN when it
    // does not say).
    const char* nextEncoded(unsigned char* type = nullptr);

private:
    __dirstream* m_dir = nullptr;
    QString m_path;
    std::shared_ptr<HostFileSystem> m_fileSystem;
};

} // namespace wendaro
