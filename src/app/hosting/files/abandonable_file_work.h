#pragma once

#include "core/async/file_job_queue.h"
#include "hosting/files/stalled_roots.h"

#include <mutex>
#include <QString>
#include <vector>

namespace wendaro {

// File work whose caller may stop waiting for it, as a listing does once its time is up. A
// blocked read cannot be taken back, so a job still running when the work is given up keeps
// its thread until the call returns; it counts as stalled from then on (file_job_queue.h),
// if it did not already, so that the others' work goes on. Giving up is logged, and so are a
// job that finds no spare thread and the end of a job left behind.
class AbandonableFileWork {
public:
    // Its jobs run in `lane`; one that ends after the work was given up settles `stall`.
    explicit AbandonableFileWork(FileLane lane = {}, std::shared_ptr<StalledReadSlot> stall = {});

    const FileLane& lane() const { return m_lane; }

    // On the worker, as a job of this work begins: false when the work was given up already,
    // and the job is then to do nothing (and not call end()).
    bool begin();
    // On the worker, as a job that began ends.
    void end();
    // Held by a job while it changes what its caller reads once the work is given up; does
    // not own the lock when the work was given up (the job is to stop).
    std::unique_lock<std::mutex> lockUnlessGivenUp();

    // On the event loop. `what` names the work in the log.
    void giveUp(const QString& what);
    bool isGivenUp() const;

    // Jobs counted as stalled at this moment, of any work, for tests.
    static int lentThreads();

private:
    const FileLane m_lane;
    const std::shared_ptr<StalledReadSlot> m_stall;
    mutable std::mutex m_mutex;
    bool m_givenUp = false;
    std::vector<FileJobHandle> m_running; // jobs of this work that began and did not end
    QString m_what;
};

} // namespace wendaro
