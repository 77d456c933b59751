/*
 * Reads and raises the process's limit of open files, answering 0 when the limit cannot be read.
 */
#include "core/startup/open_file_limit.h"

#include <limits>
#include <sys/resource.h>

namespace wendaro {

namespace {

// No limit becomes the largest 64-bit count, so it compares as greater than any finite limit.
std::uint64_t asCount(rlim_t value)
{
    return value == RLIM_INFINITY ? std::numeric_limits<std::uint64_t>::max() : std::uint64_t(value);
}

} // namespace

std::uint64_t raiseOpenFileLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 0;
    }
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    return asCount(limit.rlim_cur);
}

std::uint64_t openFileLimit()
{
    rlimit limit {};
    return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? asCount(limit.rlim_cur) : 0;
}

} // namespace wendaro
