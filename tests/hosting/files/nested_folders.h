#pragma once

#include <fcntl.h>
#include <functional>
#include <QFile>
#include <QString>
#include <unistd.h>

namespace wendaro::testing {

// Folders nested `depth` deep below `top`, each named `name`, with a file "f" in each level
// that `withFile` picks (levels count from 1). Their paths grow past what one system call
// takes, so they are made one level at a time through descriptors. False when a step failed.
inline bool makeNestedFolders(
    const QString& top, int depth, const char* name, const std::function<bool(int)>& withFile)
{
    int fd = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 1; fd >= 0 && level <= depth; ++level) {
        const int child
            = ::mkdirat(fd, name, 0700) == 0 ? ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        fd = child;
        if (fd >= 0 && withFile(level)) {
            const int file = ::openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (file < 0) {
                ::close(fd);
                return false;
            }
            ::close(file);
        }
    }
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

// Removes what makeNestedFolders made, from the deepest level up, holding one folder at a time.
inline void removeNestedFolders(const QString& top, int depth, const char* name)
{
    int fd = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int reached = 0;
    while (fd >= 0 && reached < depth) {
        const int child = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
            break;
        }
        ::close(fd);
        fd = child;
        ++reached;
    }
    // The folders were made by the test and nothing moves them meanwhile: ".." is their parent.
    for (; fd >= 0 && reached > 0; --reached) {
        ::unlinkat(fd, "f", 0);
        const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = parent;
        if (fd >= 0) {
            ::unlinkat(fd, name, AT_REMOVEDIR);
        }
    }
    if (fd >= 0) {
        ::close(fd);
    }
}

} // namespace wendaro::testing
