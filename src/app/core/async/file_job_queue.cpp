#include "core/async/file_job_queue.h"

#include "core/async/file_work.h"
#include "core/logging/logger.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <QCoreApplication>
#include <QThreadPool>
#include <thread>
#include <utility>
#include <vector>

namespace wendaro {

namespace {

// Enough to overlap a listing, an upload's writes and a download's reads; more would only
// queue at the disk.
constexpr int kFileWorkers = 4;

const Logger kLog(QStringLiteral("Files"));

using Clock = std::chrono::steady_clock;

} // namespace

// Guarded by the queue's mutex.
class FileLaneState {
public:
    int stalled = 0; // its jobs counted as stalled that did not end
};

// Guarded by the queue's mutex, apart from what the job's own thread reads of it.
class FileJob {
public:
    FileLane lane;
    std::optional<Clock::time_point> started; // once its thread runs it
    bool stalled = false; // counted as stalled: its place is lent to the next job
    bool ended = false;
};

namespace {

thread_local FileJobHandle runningHere;

struct Admitted {
    FileJobHandle job;
    std::function<void()> work;
};

struct Waiting {
    std::function<void()> work;
    FileLane lane;
};

// Kept for the life of the process, as the pool is: its watchdog thread never ends.
class FileJobQueue {
public:
    void queue(std::function<void()> work, FileLane lane)
    {
        std::vector<Admitted> admitted;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_waiting.push_back({ std::move(work), std::move(lane) });
            admitted = admitLocked();
        }
        start(std::move(admitted));
    }

    StallCount countAsStalled(const FileJobHandle& job)
    {
        std::vector<Admitted> admitted;
        StallCount counted = StallCount::counted;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (job->ended) {
                return StallCount::ended;
            }
            if (job->stalled) {
                return StallCount::countedBefore;
            }
            if (!countLocked(*job)) {
                counted = StallCount::noSpareThread;
            }
            admitted = admitLocked();
        }
        start(std::move(admitted));
        return counted;
    }

    int stalledJobs()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_stalled;
    }

    int stalledJobsOf(const FileLane& lane)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return lane ? lane->stalled : 0;
    }

private:
    static bool isHeldBack(const Waiting& waiting)
    {
        return waiting.lane && waiting.lane->stalled >= kMaxStalledJobsPerLane;
    }

    // Starts as many waiting jobs as there are free places, in order, passing over those of
    // a lane at its cap of stalled jobs.
    std::vector<Admitted> admitLocked()
    {
        std::vector<Admitted> admitted;
        for (auto next = m_waiting.begin();
             next != m_waiting.end() && int(m_running.size()) - m_stalled < kFileWorkers;) {
            if (isHeldBack(*next)) {
                ++next;
                continue;
            }
            auto job = std::make_shared<FileJob>();
            job->lane = std::move(next->lane);
            Admitted started { job, std::move(next->work) };
            next = m_waiting.erase(next);
            m_running.push_back(started.job);
            admitted.push_back(std::move(started));
        }
        return admitted;
    }

    bool countLocked(FileJob& job)
    {
        if (m_stalled >= kMaxStalledFileJobs) {
            return false;
        }
        job.stalled = true;
        ++m_stalled;
        if (job.lane) {
            ++job.lane->stalled;
        }
        return true;
    }

    void start(std::vector<Admitted> admitted)
    {
        // The pool has a thread for each: a place is only taken while one is free.
        for (Admitted& next : admitted) {
            fileWorkPool().start([this, next = std::move(next)] { run(next.job, next.work); });
        }
    }

    void run(const FileJobHandle& job, const std::function<void()>& work)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            job->started = Clock::now();
            if (!m_watching) {
                m_watching = true;
                std::thread([this] { watch(); }).detach();
            } else if (m_watchdogIdle) {
                m_changed.notify_one();
            }
        }
        runningHere = job;
        work();
        runningHere.reset();
        std::vector<Admitted> admitted;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            job->ended = true;
            m_running.erase(std::find(m_running.begin(), m_running.end(), job));
            if (job->stalled) {
                --m_stalled;
                if (job->lane) {
                    --job->lane->stalled;
                }
                if (m_watchdogWantsSpare) {
                    m_changed.notify_one();
                }
            }
            admitted = admitLocked();
        }
        start(std::move(admitted));
    }

    // Counts the jobs that ran past their stall time, and sleeps until the next one would.
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        bool warned = false;
        for (;;) {
            const Clock::time_point now = Clock::now();
            std::optional<Clock::time_point> next;
            bool withoutSpare = false;
            for (const FileJobHandle& job : m_running) {
                if (!job->started || job->stalled) {
                    continue;
                }
                const Clock::time_point due = *job->started + kFileJobStallTime;
                if (due > now) {
                    next = next ? std::min(*next, due) : due;
                } else if (!countLocked(*job)) {
                    withoutSpare = true;
                }
            }
            std::vector<Admitted> admitted = admitLocked();
            if (!admitted.empty()) {
                lock.unlock();
                start(std::move(admitted));
                lock.lock();
                continue;
            }
            if (withoutSpare && !warned) {
                runOnEventLoop([] {
                    kLog.warning(QStringLiteral("Every spare file worker runs a stalled file job: other "
                                                "file work waits until one of them ends"));
                });
            }
            warned = withoutSpare;
            m_watchdogWantsSpare = withoutSpare;
            m_watchdogIdle = !next;
            if (next) {
                m_changed.wait_until(lock, *next);
            } else {
                m_changed.wait(lock);
            }
            m_watchdogIdle = false;
            m_watchdogWantsSpare = false;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed; // what the watchdog waits for
    std::deque<Waiting> m_waiting;
    std::vector<FileJobHandle> m_running; // each has a thread of the pool, or will in a moment
    int m_stalled = 0;
    bool m_watching = false;
    bool m_watchdogIdle = false; // sleeps until a job starts
    bool m_watchdogWantsSpare = false; // a stalled job was not counted for want of a spare
};

FileJobQueue& fileJobQueue()
{
    static FileJobQueue* const queue = new FileJobQueue;
    return *queue;
}

} // namespace

int fileWorkerCount()
{
    return kFileWorkers;
}

FileJobHandle currentFileJob()
{
    return runningHere;
}

StallCount countAsStalled(const FileJobHandle& job)
{
    return job ? fileJobQueue().countAsStalled(job) : StallCount::ended;
}

int stalledFileJobs()
{
    return fileJobQueue().stalledJobs();
}

FileLane makeFileLane()
{
    return std::make_shared<FileLaneState>();
}

int stalledJobsOf(const FileLane& lane)
{
    return fileJobQueue().stalledJobsOf(lane);
}

namespace detail {

void queueFileJob(std::function<void()> job, FileLane lane)
{
    fileJobQueue().queue(std::move(job), std::move(lane));
}

} // namespace detail

} // namespace wendaro
