#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace wendaro {

// The jobs of the file-work pool (fileWorkPool), started in order as places among its
// workers come free. A job that has run for kFileJobStallTime without ending counts as
// stalled, as a read of a volume that stopped answering does: its place goes to the next job,
// which runs on one of the pool's spare threads meanwhile, and comes back when the stalled job
// ends. So a blocked read holds no worker that the other folders need. At most
// kMaxStalledFileJobs jobs count as stalled at a time in the process; past that a stalled job
// keeps its place until it ends. The spare threads are started with the others
// (startFileWorkers), so no thread is started while peers may hold every descriptor.

// How many jobs run at once, besides those counted as stalled.
int fileWorkerCount();
inline constexpr int kMaxStalledFileJobs = 8;
inline constexpr std::chrono::milliseconds kFileJobStallTime { 500 };

class FileJob;
using FileJobHandle = std::shared_ptr<FileJob>;

// A line of jobs that one cause may stall together, as the reads of one shared folder on a
// volume that stopped answering do. While kMaxStalledJobsPerLane of its jobs count as
// stalled, its further jobs are not started, and jobs queued after them go first: the line
// holds at most a few of the pool's threads, however many of its jobs come. Its waiting jobs
// start again as soon as one of its stalled jobs ends. Null is the pool's common line, which
// has no such cap.
class FileLaneState;
using FileLane = std::shared_ptr<FileLaneState>;
inline constexpr int kMaxStalledJobsPerLane = 2;
FileLane makeFileLane();
// Jobs of the lane counted as stalled at this moment.
int stalledJobsOf(const FileLane& lane);

// The job running on this thread; null on a thread that runs none.
FileJobHandle currentFileJob();

enum class StallCount { counted, countedBefore, noSpareThread, ended };
// Counts the job as stalled now, before its stall time: its caller gave up waiting for it.
StallCount countAsStalled(const FileJobHandle& job);
// Jobs counted as stalled at this moment.
int stalledFileJobs();

namespace detail {
// Starts the job once a place is free. The pool's waitForDone covers queued jobs too: each is
// started by a job that ends, before that one's thread is done, or by a stall.
void queueFileJob(std::function<void()> job, FileLane lane = {});
} // namespace detail

} // namespace wendaro
