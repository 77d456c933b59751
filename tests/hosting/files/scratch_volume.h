#pragma once

#include "core/async/file_work.h"

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <latch>
#include <linux/capability.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QThreadPool>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace wendaro::testing {

// Runs `step` once on each file worker thread, all of them at once, and waits for it.
// Capabilities and the mount namespace belong to a thread, not to the process, and the host
// file operations run their calls on those threads.
inline void onEveryFileWorker(const std::function<void()>& step)
{
    QThreadPool& pool = fileWorkPool();
    const int threads = pool.maxThreadCount();
    std::latch started(threads);
    std::latch done(threads);
    for (int i = 0; i < threads; ++i) {
        // Each holds its thread until all have started, so every thread takes one. Started on
        // the pool itself: the job queue would keep the spare threads for stalled jobs.
        pool.start([&] {
            started.arrive_and_wait();
            step();
            done.count_down();
        });
    }
    done.wait();
}

// Root ignores file permissions; while this lives, the calling thread and the file workers
// have to obey them, so a read-only folder really refuses a write. Without root it changes
// nothing.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride()
    {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0) {
            return;
        }
        __user_cap_data_struct reduced[2] = { m_saved[0], m_saved[1] };
        for (const int capability : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER }) {
            reduced[capability / 32].effective &= ~(1u << (capability % 32));
        }
        m_changed = ::syscall(SYS_capset, &m_header, reduced) == 0;
        if (m_changed) {
            onEveryFileWorker([&] {
                __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
                ::syscall(SYS_capset, &header, reduced);
            });
        }
    }
    ~WithoutPermissionOverride()
    {
        if (m_changed) {
            ::syscall(SYS_capset, &m_header, m_saved);
            onEveryFileWorker([&] {
                __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
                ::syscall(SYS_capset, &header, m_saved);
            });
        }
    }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    __user_cap_header_struct m_header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct m_saved[2] {};
    bool m_changed = false;
};

// A small tmpfs at a folder, mounted in a mount namespace private to this test process, so
// that a full or read-only volume is real. isMounted() is false where mounting is not
// permitted; the test then skips.
class ScratchVolume {
public:
    ScratchVolume(const QString& path, const QByteArray& options)
        : m_path(QFile::encodeName(path))
    {
        QDir().mkpath(path);
        m_mounted = enterPrivateMountNamespace()
            && ::mount("tmpfs", m_path.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~ScratchVolume()
    {
        if (m_mounted) {
            ::umount2(m_path.constData(), MNT_DETACH);
        }
    }
    ScratchVolume(const ScratchVolume&) = delete;
    ScratchVolume& operator=(const ScratchVolume&) = delete;

    bool isMounted() const { return m_mounted; }
    bool makeReadOnly() const
    {
        return ::mount(nullptr, m_path.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    static bool enterPrivateMountNamespace()
    {
        static const bool entered = [] {
            if (::unshare(CLONE_NEWNS) != 0
                || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                return false;
            }
            // The file workers join this thread's new namespace.
            const int ns = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
            std::atomic<bool> joined = true;
            onEveryFileWorker([&] {
                if (::unshare(CLONE_FS) != 0 || ::setns(ns, CLONE_NEWNS) != 0) {
                    joined = false;
                }
            });
            ::close(ns);
            return joined.load();
        }();
        return entered;
    }

    QByteArray m_path;
    bool m_mounted = false;
};

} // namespace wendaro::testing
