/*
 * Lists an open folder through a directory stream of its own. Both ways of reading go through
 * nextEncoded; next() decodes the name into a QString, which stays valid after later reads.
 */
#include "hosting/files/folder_enumerator.h"

#include "hosting/files/file_system_error.h"
#include "hosting/files/host_file_system.h"
#include "hosting/files/host_folder.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <QFile>
#include <unistd.h>

namespace wendaro {

FolderEnumerator::FolderEnumerator(const HostFolder& folder, std::shared_ptr<HostFileSystem> fileSystem)
    : m_path(folder.path())
    , m_fileSystem(std::move(fileSystem))
{
    // A descriptor of its own, so that reading does not move the folder's shared offset.
    const int copy = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // On success the stream takes over the descriptor, and closedir in the destructor closes both.
    // On failure the descriptor is still ours to close.
    m_dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (!m_dir) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        if (copy >= 0) {
            ::close(copy);
        }
        throw FileSystemError(QStringLiteral("Directory listing failed"), m_path, error);
    }
}

FolderEnumerator::~FolderEnumerator()
{
    ::closedir(m_dir);
}

std::optional<QString> FolderEnumerator::next()
{
    const char* name = nextEncoded();
    return name ? std::optional<QString>(QFile::decodeName(name)) : std::nullopt;
}

const char* FolderEnumerator::nextEncoded(unsigned char* type)
{
    for (;;) {
        // A null entry means either the end or an error, and only errno tells them apart, so it is
        // cleared before each read.
        errno = 0;
        const dirent* entry = m_fileSystem ? m_fileSystem->readFolderEntry(m_dir) : ::readdir(m_dir);
        if (!entry) {
            if (errno != 0) {
                throw FileSystemError(QStringLiteral("Directory listing failed"), m_path, errno);
            }
            return nullptr;
        }
        const char* name = entry->d_name;
        if (qstrcmp(name, ".") != 0 && qstrcmp(name, "..") != 0) {
            if (type) {
                *type = entry->d_type;
            }
            return name;
        }
    }
}

} // namespace wendaro
