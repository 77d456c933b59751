#pragma once

// Running a process out of file descriptors: a lower soft limit for the life of an object,
// and every descriptor below it taken until released.

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace wendaro::testing {

// The sanitizers' runtime checks memory through a pipe of its own: with every descriptor taken
// it reports sound objects as broken, so tests that take them all run in the plain build only.
inline constexpr bool kSanitizersNeedFreeDescriptors =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

inline int openDescriptors()
{
    int count = 0;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(folder)) {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        ::closedir(folder);
        --count; // the folder's own
    }
    return count;
}

// Sets the soft descriptor limit for the life of the object.
class DescriptorLimit {
public:
    DescriptorLimit() { ::getrlimit(RLIMIT_NOFILE, &m_saved); }
    ~DescriptorLimit() { restore(); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;
    void restore() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool set(rlim_t soft)
    {
        rlimit limit = m_saved;
        limit.rlim_cur = std::min(soft, m_saved.rlim_max);
        return ::setrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur == soft;
    }

private:
    rlimit m_saved {};
};

// Takes every descriptor the limit allows until released (or destroyed).
class DescriptorFiller {
public:
    DescriptorFiller()
    {
        for (int descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC); descriptor >= 0;
             descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) {
            m_taken.push_back(descriptor);
        }
    }
    ~DescriptorFiller() { release(); }
    DescriptorFiller(const DescriptorFiller&) = delete;
    DescriptorFiller& operator=(const DescriptorFiller&) = delete;
    void release()
    {
        for (const int descriptor : m_taken) {
            ::close(descriptor);
        }
        m_taken.clear();
    }

private:
    std::vector<int> m_taken;
};

} // namespace wendaro::testing
