/*
 * Tracks the jobs of one piece of file work so that its caller can stop waiting while a job is
 * still blocked. Workers bracket each job with begin() and end(), and the event loop may call
 * giveUp() meanwhile; one mutex guards the flag, the running jobs and the logged name they share.
 */
#include "hosting/files/abandonable_file_work.h"

#include "core/async/file_work.h"
#include "core/logging/logger.h"

#include <algorithm>

namespace wendaro {

namespace {

const Logger kLog(QStringLiteral("Server"));

} // namespace

AbandonableFileWork::AbandonableFileWork(FileLane lane, std::shared_ptr<StalledReadSlot> stall)
    : m_lane(std::move(lane))
    , m_stall(std::move(stall))
{
}

bool AbandonableFileWork::begin()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_givenUp) {
        return false;
    }
    m_running.push_back(currentFileJob());
    return true;
}

void AbandonableFileWork::end()
{
    QString leftBehind;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto job = std::find(m_running.begin(), m_running.end(), currentFileJob());
        if (job != m_running.end()) {
            m_running.erase(job);
        }
        // Copied under the lock, so that settling and logging below run without it.
        if (m_givenUp) {
            leftBehind = m_what;
        }
    }
    if (!leftBehind.isNull()) {
        if (m_stall) {
            m_stall->settle();
        }
        runOnEventLoop(
            [leftBehind] { kLog.info(QStringLiteral("A stalled file read ended: ") + leftBehind); });
    }
}

std::unique_lock<std::mutex> AbandonableFileWork::lockUnlessGivenUp()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_givenUp) {
        // The lock is returned released, so the caller's owns_lock() is false.
        lock.unlock();
    }
    return lock;
}

void AbandonableFileWork::giveUp(const QString& what)
{
    std::vector<FileJobHandle> running;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Only the first call counts, so no job is reported as stalled twice and the first name
        // stays.
        if (m_givenUp) {
            return;
        }
        m_givenUp = true;
        m_what = what;
        // The copy lets the jobs be counted after the mutex is released.
        running = m_running;
    }
    // What it waits for may be a job of its own or a call elsewhere (the shell's, the root's
    // access): either way it is left behind.
    kLog.warning(QStringLiteral("A file read stalled and was left behind: ") + what);
    bool holdsWorker = false;
    for (const FileJobHandle& job : running) {
        // The call stands left of || so that it runs for each job; the other way round, the first
        // job without a spare thread would keep the rest from being counted.
        holdsWorker = countAsStalled(job) == StallCount::noSpareThread || holdsWorker;
    }
    if (holdsWorker) {
        kLog.warning(QStringLiteral("A file read stalled and holds a file worker until it ends: ") + what);
    }
}

bool AbandonableFileWork::isGivenUp() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_givenUp;
}

int AbandonableFileWork::lentThreads()
{
    return stalledFileJobs();
}

} // namespace wendaro
