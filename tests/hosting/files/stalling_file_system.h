#pragma once

#include "core/async/file_work.h"
#include "hosting/files/file_host_service.h"
#include "hosting/files/host_file_system.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QString>
#include <unistd.h>

namespace wendaro::testing {

// Where calls block, as on a volume that stopped answering, until the test releases them (at
// the latest after a minute, so a failed test does not hang).
class StallingGate {
public:
    ~StallingGate() { release(); }

    // Blocks the calling thread until released.
    void pass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_released) {
            ++m_stalled;
            m_changed.notify_all();
            m_changed.wait_for(lock, std::chrono::minutes(1), [this] { return m_released; });
            --m_stalled;
            m_changed.notify_all();
        }
    }
    // Calls blocked at this moment.
    int stalled()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_stalled;
    }
    void release()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
    int m_stalled = 0;
};

// The real file system, except that a read of the folder at `path` blocks at the gate. Every
// read of that folder blocks, on any file worker.
class StallingFileSystem : public HostFileSystem {
public:
    explicit StallingFileSystem(QString path)
        : m_path(std::move(path))
    {
    }

    dirent* readFolderEntry(__dirstream* folder) override
    {
        if (pathOf(folder) == m_path) {
            m_gate.pass();
        }
        ++m_reads;
        return HostFileSystem::readFolderEntry(folder);
    }

    int stalledReads() { return m_gate.stalled(); }
    // Reads that went through, in any folder.
    int reads() const { return m_reads; }
    void release() { m_gate.release(); }

private:
    static QString pathOf(__dirstream* folder)
    {
        return QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(::dirfd(folder)));
    }

    const QString m_path;
    StallingGate m_gate;
    std::atomic<int> m_reads { 0 };
};

// The answer, once a file worker has passed the gate: a platform call that reads the disk on a
// worker, as the shell's do.
template <class T> QCoro::Task<T> answerPastGate(std::shared_ptr<StallingGate> gate, T answer)
{
    QFuture<void> passing = runFileWork([gate] { gate->pass(); });
    co_await passing;
    co_return answer;
}

inline QCoro::Task<RootAccess> accessPastGate(std::shared_ptr<StallingGate> gate,
    std::function<QCoro::Task<RootAccess>(SharedRoot)> open, SharedRoot root)
{
    QFuture<void> passing = runFileWork([gate] { gate->pass(); });
    co_await passing;
    QCoro::Task<RootAccess> opening = open(std::move(root));
    co_return co_await opening;
}

// The service's shell, except that its hidden-names query of the folder at `path` blocks a
// file worker at the gate.
inline void stallHiddenNamesOf(FileHostService& service, QString path, std::shared_ptr<StallingGate> gate)
{
    service.hiddenFileNames = [others = service.hiddenFileNames, path, gate](QString folder) {
        return folder == path ? answerPastGate(gate, QSet<QString>()) : others(folder);
    };
}

} // namespace wendaro::testing
