/*
 * Tracks, under one mutex, the lane that a root's file jobs share and the set of roots with a
 * stuck read. When a read outlasts its bound, markRootStalled adds the root and the mark goes into
 * a StalledReadSlot. Settling the slot, or destroying the mark, takes the root out again.
 */
#include "hosting/files/stalled_roots.h"

#include "core/async/file_work.h"
#include "core/logging/logger.h"

#include <QHash>
#include <QSet>

namespace wendaro {

namespace {

const Logger kLog(QStringLiteral("Server"));

// A lane lives while a job or an operation holds it: the roots' ids come from peers, and only
// lanes in use are kept. Its stall counts are of the jobs that hold it, so a lane made again
// later starts where the last one ended.
struct Roots {
    std::mutex mutex;
    QHash<QString, std::weak_ptr<FileLaneState>> lanes;
    QSet<QString> stalled;
};

Roots& roots()
{
    // Allocated once and not deleted, so a read that returns while statics are being destroyed
    // still finds a live mutex.
    static Roots* const known = new Roots;
    return *known;
}

constexpr qsizetype kLanesBeforeSweep = 64;

} // namespace

FileLane rootFileLane(const QString& rootId)
{
    Roots& known = roots();
    const std::lock_guard<std::mutex> lock(known.mutex);
    // A new key gets an empty pointer here, so a lane not made yet and one that has expired both
    // lock to null.
    std::weak_ptr<FileLaneState>& slot = known.lanes[rootId];
    FileLane lane = slot.lock();
    if (!lane) {
        lane = makeFileLane();
        slot = lane;
        // The 65th entry starts the first sweep. The new lane survives it because `lane` holds it,
        // but `slot` may dangle afterwards and must not be used.
        if (known.lanes.size() > kLanesBeforeSweep) {
            known.lanes.removeIf([](const auto& entry) { return entry.value().expired(); });
        }
    }
    return lane;
}

StalledRootRead::StalledRootRead(QString rootId)
    : m_rootId(std::move(rootId))
{
}

StalledRootRead::~StalledRootRead()
{
    returned();
}

void StalledRootRead::returned()
{
    // settle() and the destructor may both get here; the flag keeps a late second call from ending
    // a newer stall of the same root.
    std::call_once(m_returned, [this] {
        Roots& known = roots();
        {
            const std::lock_guard<std::mutex> lock(known.mutex);
            if (!known.stalled.remove(m_rootId)) {
                return;
            }
        }
        // The id is copied because this object may be gone when the event loop runs the message.
        runOnEventLoop([rootId = m_rootId] {
            kLog.info(QStringLiteral("A stalled shared folder answers again: ") + rootId);
        });
    });
}

std::shared_ptr<StalledRootRead> markRootStalled(const QString& rootId, const QString& what)
{
    Roots& known = roots();
    bool newly = false;
    {
        const std::lock_guard<std::mutex> lock(known.mutex);
        newly = !known.stalled.contains(rootId);
        known.stalled.insert(rootId);
    }
    if (newly) {
        kLog.warning(QStringLiteral("A shared folder's reads are stuck; its work answers at once until one "
                                    "of them returns: ")
            + rootId + QStringLiteral(" (") + what + QLatin1Char(')'));
    }
    return std::make_shared<StalledRootRead>(rootId);
}

bool isRootStalled(const QString& rootId)
{
    Roots& known = roots();
    const std::lock_guard<std::mutex> lock(known.mutex);
    return known.stalled.contains(rootId);
}

bool hasStuckReads(const QString& rootId)
{
    if (isRootStalled(rootId)) {
        return true;
    }
    FileLane lane;
    {
        Roots& known = roots();
        const std::lock_guard<std::mutex> lock(known.mutex);
        // value() adds no entry for an unknown root, as the [] in rootFileLane would.
        lane = known.lanes.value(rootId).lock();
    }
    return lane && stalledJobsOf(lane) >= kMaxStalledJobsPerLane;
}

int stalledRootCount()
{
    Roots& known = roots();
    const std::lock_guard<std::mutex> lock(known.mutex);
    return int(known.stalled.size());
}

void StalledReadSlot::hold(std::shared_ptr<StalledRootRead> mark)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // If the read returned first, nobody will settle the slot again, so the mark is ended
        // below instead of stored.
        if (!m_settled) {
            m_mark = std::move(mark);
            return;
        }
    }
    mark->returned();
}

void StalledReadSlot::settle()
{
    std::shared_ptr<StalledRootRead> mark;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_settled = true;
        mark = std::move(m_mark);
    }
    if (mark) {
        mark->returned();
    }
}

} // namespace wendaro
