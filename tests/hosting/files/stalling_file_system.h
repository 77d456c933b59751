#pragma once

#include "hosting/files/host_file_system.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <mutex>
#include <QFile>
#include <QString>
#include <unistd.h>

namespace wendaro::testing {

// The real file system, except that a read of the folder at `path` blocks, as on a volume
// that stopped answering, until the test releases it (at the latest after a minute, so a
// failed test does not hang). Every read of that folder blocks, on any file worker.
class StallingFileSystem : public HostFileSystem {
public:
    explicit StallingFileSystem(QString path)
        : m_path(std::move(path))
    {
    }
    ~StallingFileSystem() override { release(); }

    dirent* readFolderEntry(__dirstream* folder) override
    {
        if (pathOf(folder) == m_path) {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_released) {
                ++m_stalled;
                m_changed.notify_all();
                m_changed.wait_for(lock, std::chrono::minutes(1), [this] { return m_released; });
                --m_stalled;
                m_changed.notify_all();
            }
        }
        ++m_reads;
        return HostFileSystem::readFolderEntry(folder);
    }

    int stalledReads()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_stalled;
    }
    // Reads that went through, in any folder.
    int reads() const { return m_reads; }
    void release()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    static QString pathOf(__dirstream* folder)
    {
        return QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(::dirfd(folder)));
    }

    const QString m_path;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
    int m_stalled = 0;
    std::atomic<int> m_reads { 0 };
};

} // namespace wendaro::testing
