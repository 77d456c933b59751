#include "hosting/files/folder_name_batch.h"

#include "core/async/file_work.h"
#include "hosting/files/abandonable_file_work.h"
#include "hosting/files/host_folder.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <QScopeGuard>
#include <sys/stat.h>

namespace wendaro {

namespace {

// Below this many status reads one worker does them all: waking others costs more than the
// reads (a few microseconds each from the cache).
constexpr qsizetype kSpreadFrom = 256;
// How many status reads a worker takes at a time.
constexpr qsizetype kReadsPerClaim = 64;
// The file-work pool's other threads a batch may borrow; the reading thread works too.
constexpr int kMaxHelpers = 3;

// The status reads of one batch, shared by the thread that reads the folder and the workers
// that help it. A helper that starts after the reading thread closed the batch (it did every
// read itself meanwhile) touches nothing; the reading thread waits for those that started.
struct SharedReads {
    std::atomic<qsizetype> next { 0 };
    qsizetype end = 0;
    std::mutex mutex;
    std::condition_variable done;
    int running = 0;
    bool closed = false;
};

} // namespace

bool FolderNameBatch::read(
    FolderEnumerator& enumerator, qsizetype count, const QElapsedTimer& clock, qint64& lastNameMs)
{
    if (m_first > 0 && m_first == qsizetype(m_names.size())) {
        m_bytes.clear();
        m_names.clear();
        m_otherBytes.clear();
        m_first = 0;
        m_statusesRead = 0;
    }
    m_names.reserve(m_names.size() + size_t(count));
    for (qsizetype added = 0; added < count; ++added) {
        Name name;
        const char* bytes = enumerator.nextEncoded(&name.type);
        if (!bytes) {
            return false;
        }
        lastNameMs = clock.elapsed();
        name.offset = m_bytes.size();
        m_bytes.append(bytes, qsizetype(std::strlen(bytes)) + 1);
        m_names.push_back(name);
    }
    return true;
}

void FolderNameBatch::want(qsizetype index, std::optional<QByteArray> bytes)
{
    Name& name = m_names[size_t(m_first + index)];
    name.wanted = true;
    if (bytes) {
        name.otherBytes = qsizetype(m_otherBytes.size());
        m_otherBytes.push_back(std::move(*bytes));
    }
}

void FolderNameBatch::dropFront(qsizetype count)
{
    m_first = std::min(m_first + count, qsizetype(m_names.size()));
}

void FolderNameBatch::readStatusRange(int folderFd, qsizetype begin, qsizetype end)
{
    for (qsizetype index = begin; index < end; ++index) {
        Name& name = m_names[size_t(index)];
        if (!name.wanted) {
            continue;
        }
        const char* bytes = name.otherBytes >= 0 ? m_otherBytes[size_t(name.otherBytes)].constData()
                                                 : m_bytes.constData() + name.offset;
        struct stat found { };
        if (::fstatat(folderFd, bytes, &found, AT_SYMLINK_NOFOLLOW) == 0) {
            name.status = EntryStatus::fromStat(found);
        }
    }
}

void FolderNameBatch::readStatuses(
    const HostFolder& folder, const std::shared_ptr<AbandonableFileWork>& listingWork)
{
    const qsizetype begin = m_statusesRead;
    const qsizetype end = qsizetype(m_names.size());
    m_statusesRead = end;
    const qsizetype wanted = qsizetype(
        std::count_if(m_names.begin() + begin, m_names.end(), [](const Name& name) { return name.wanted; }));
    const int fd = folder.fd();
    if (wanted < kSpreadFrom) {
        readStatusRange(fd, begin, end);
        return;
    }
    auto shared = std::make_shared<SharedReads>();
    shared->next = begin;
    shared->end = end;
    const auto work = [this, fd](SharedReads& reads) {
        for (;;) {
            const qsizetype from = reads.next.fetch_add(kReadsPerClaim);
            if (from >= reads.end) {
                return;
            }
            readStatusRange(fd, from, std::min(from + kReadsPerClaim, reads.end));
        }
    };
    const int helpers = int(std::min<qsizetype>(kMaxHelpers, (end - begin) / kReadsPerClaim - 1));
    for (int helper = 0; helper < helpers; ++helper) {
        // The future is not needed: the batch waits for its helpers through the shared state.
        [[maybe_unused]] const QFuture<void> started = runFileWork(
            listingWork ? listingWork->lane() : FileLane(), [shared, work, listing = listingWork] {
                if (listing && !listing->begin()) {
                    return;
                }
                const auto ended = qScopeGuard([&listing] {
                    if (listing) {
                        listing->end();
                    }
                });
                {
                    const std::lock_guard<std::mutex> lock(shared->mutex);
                    if (shared->closed) {
                        return;
                    }
                    ++shared->running;
                }
                work(*shared);
                const std::lock_guard<std::mutex> lock(shared->mutex);
                --shared->running;
                shared->done.notify_all();
            });
    }
    work(*shared);
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->closed = true;
    shared->done.wait(lock, [&] { return shared->running == 0; });
}

} // namespace wendaro
