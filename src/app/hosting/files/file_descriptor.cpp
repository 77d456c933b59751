/*
 * Moves and closes an owned descriptor, where -1 stands for none.
 */
#include "hosting/files/file_descriptor.h"

#include <cerrno>
#include <unistd.h>

namespace wendaro {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other) {
        reset();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

int FileDescriptor::reset()
{
    // Cleared before closing, so a second reset() does nothing and answers 0.
    const int fd = std::exchange(m_fd, -1);
    if (fd < 0) {
        return 0;
    }
    return ::close(fd) == 0 ? 0 : errno;
}

} // namespace wendaro
