#include "hosting/files/abandonable_file_work.h"

#include "core/async/file_work.h"
#include "core/logging/logger.h"

#include <QThreadPool>

namespace wendaro {

namespace {

const Logger kLog(QStringLiteral("Server"));

std::mutex& lentMutex()
{
    static std::mutex mutex;
    return mutex;
}

int lentInProcess = 0; // guarded by lentMutex()

} // namespace

bool AbandonableFileWork::begin()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_givenUp) {
        return false;
    }
    ++m_running;
    return true;
}

void AbandonableFileWork::end()
{
    bool returned = false;
    QString what;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        --m_running;
        if (m_lent > m_running) {
            // This job had a thread lent for it: the pool gets its usual size back.
            --m_lent;
            returned = true;
            what = m_what;
        }
    }
    if (returned) {
        {
            const std::lock_guard<std::mutex> lock(lentMutex());
            --lentInProcess;
        }
        fileWorkPool().reserveThread();
        runOnEventLoop([what] { kLog.info(QStringLiteral("A stalled file read ended: ") + what); });
    }
}

std::unique_lock<std::mutex> AbandonableFileWork::lockUnlessGivenUp()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_givenUp) {
        lock.unlock();
    }
    return lock;
}

void AbandonableFileWork::giveUp(const QString& what)
{
    int lendNow = 0;
    int held = 0;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_givenUp) {
            return;
        }
        m_givenUp = true;
        m_what = what;
        const std::lock_guard<std::mutex> lent(lentMutex());
        for (int job = 0; job < m_running; ++job) {
            if (lentInProcess < kMaxLentThreads) {
                ++lentInProcess;
                ++m_lent;
                ++lendNow;
            } else {
                ++held;
            }
        }
    }
    for (int i = 0; i < lendNow; ++i) {
        // Without a reservation before it, this lets the pool run one thread more.
        fileWorkPool().releaseThread();
    }
    if (lendNow > 0) {
        kLog.warning(QStringLiteral("A file read stalled and was left behind: ") + what);
    }
    if (held > 0) {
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
    const std::lock_guard<std::mutex> lock(lentMutex());
    return lentInProcess;
}

} // namespace wendaro
