/*
 * Ends the application in bounded stages: the window is hidden, the tray removal and the exit
 * announcement run while the server stops, then pending writes are awaited and the process is
 * ended. A wait that runs out of time or throws a std::exception is logged and the next stage
 * follows. The deadlines are set at the start, so the later waits get only what is left of them.
 */
#include "core/window/quit_sequence.h"

#include "core/logging/logger.h"
#include "core/platform/answer_within.h"

#include <algorithm>

namespace wendaro {

namespace {

const Logger kLog("TrayHelper");

// Both were started by the caller; this only waits for them.
QCoro::Task<bool> bothEnded(QCoro::Task<void> first, QCoro::Task<void> second)
{
    co_await std::move(first);
    co_await std::move(second);
    co_return true;
}

// Gives a task without a result the value true, so that a finished task can be told from an empty
// answer of answerWithin.
QCoro::Task<bool> ended(QCoro::Task<void> task)
{
    co_await std::move(task);
    co_return true;
}

std::chrono::milliseconds remainingOf(const QDeadlineTimer& deadline)
{
    // A stage that begins after its deadline gets a limit of 0, not a negative one.
    return std::max(std::chrono::milliseconds(0),
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
}

} // namespace

QuitSequence::QuitSequence(QPointer<QWindow> window, QuitSteps& steps)
    : m_window(std::move(window))
    , m_steps(steps)
{
}

QCoro::Task<void> QuitSequence::exitApplication(bool windowAlreadyHidden)
{
    if (m_exiting) {
        co_return;
    }
    // Set before the first co_await, so a second request made while this one is suspended finds
    // it.
    m_exiting = true;
    m_deadline = QDeadlineTimer(kQuitLimit);
    // Counts from the request, not from the wait further down: if the clean-up uses 400 ms, the
    // server has about 1600 of its 2000 left.
    const QDeadlineTimer serverStopBy(kServerStopLimit);
    if (!windowAlreadyHidden && m_window) {
        m_window->hide();
    }
    // Started first: ending the uploads it receives takes the disk, not only the network.
    QCoro::Task<bool> serverStop = ended(m_steps.stopServer());
    bool completed = false;
    try {
        // Both tasks are started before either is awaited, so they overlap and share the one limit
        // of 400 ms.
        QCoro::Task<void> removeTray = m_steps.removeTray();
        QCoro::Task<void> exitAnnouncement = m_steps.sendExitAnnouncement();
        completed = (co_await answerWithin(
                         bothEnded(std::move(removeTray), std::move(exitAnnouncement)), kCleanupLimit))
                        .has_value();
    } catch (const std::exception& error) {
        kLog.warning(QStringLiteral("Exit cleanup did not complete"), QString::fromUtf8(error.what()));
        // The failure is already logged; this keeps the time-limit warning below from adding a
        // second entry.
        completed = true;
    }
    if (!completed) {
        kLog.warning(QStringLiteral("Exit cleanup did not complete"));
    }
    try {
        auto bounded = answerWithin(std::move(serverStop), remainingOf(serverStopBy));
        if (!(co_await bounded).has_value()) {
            kLog.warning(QStringLiteral("Stopping the server did not complete within %1 ms")
                             .arg(kServerStopLimit.count()));
        }
    } catch (const std::exception& error) {
        kLog.warning(QStringLiteral("Stopping the server did not complete"), QString::fromUtf8(error.what()));
    }
    try {
        QCoro::Task<bool> writes = ended(m_steps.finishWrites());
        // If the stages before took 2000 ms, about 1000 of the 3000 remain for the writes.
        auto bounded = answerWithin(std::move(writes), remainingOf(m_deadline));
        if (!(co_await bounded).has_value()) {
            kLog.warning(
                QStringLiteral("Pending writes did not complete within %1 ms of the quit; they were given up")
                    .arg(kQuitLimit.count()));
        }
    } catch (const std::exception& error) {
        kLog.warning(QStringLiteral("Pending writes did not complete"), QString::fromUtf8(error.what()));
    }
    m_steps.endProcess(0);
}

QDeadlineTimer QuitSequence::endBy() const
{
    // Until a quit is requested each call starts a new span, so two calls give different
    // deadlines.
    return m_exiting ? m_deadline : QDeadlineTimer(kQuitLimit);
}

} // namespace wendaro
