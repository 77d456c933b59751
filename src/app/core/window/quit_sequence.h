#pragma once

#include <chrono>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QPointer>
#include <QWindow>

namespace wendaro {

// The steps of ending the application, which the application's wiring implements.
class QuitSteps {
public:
    virtual ~QuitSteps() = default;
    virtual QCoro::Task<void> removeTray() = 0;
    virtual QCoro::Task<void> sendExitAnnouncement() = 0;
    // Stops the file server: the uploads it receives end as a stop ends them, their temporary
    // files removed. The process waits for it at most QuitSequence::kServerStopLimit.
    virtual QCoro::Task<void> stopServer() = 0;
    // Ends once the writes already started (the preferences) have reached the disk; the
    // process waits for it within the quit's bound, QuitSequence::kQuitLimit.
    virtual QCoro::Task<void> finishWrites() = 0;
    // Ends the event loop with the exit code.
    virtual void endProcess(int code) = 0;
};

// The one way the application ends on purpose (tray, Ctrl+Q, closing without close-to-tray,
// the session ending, SIGTERM): hide, tell the peers, stop the server, end. Runs once per
// process: later requests return at once. Pending writes are awaited last, so that what the
// clean-up itself stored is kept too, but not for ever: a disk that does not answer must not
// leave a hidden process behind. One bound, kQuitLimit from the request, holds for the whole
// quit, the file work the process waits for after its event loop included (endBy). The steps
// outlive the sequence.
class QuitSequence {
public:
    static constexpr std::chrono::milliseconds kCleanupLimit { 400 };
    // From the request, within kQuitLimit: the server's stop runs beside the clean-up, and may
    // need the disk for the uploads it ends.
    static constexpr std::chrono::milliseconds kServerStopLimit { 2000 };
    static constexpr std::chrono::milliseconds kQuitLimit { 3000 };

    QuitSequence(QPointer<QWindow> window, QuitSteps& steps);

    QCoro::Task<void> exitApplication(bool windowAlreadyHidden = false);
    bool isExiting() const { return m_exiting; }
    // When the process is to have ended: kQuitLimit after the quit was asked for, or from
    // now when the event loop ended another way.
    QDeadlineTimer endBy() const;

private:
    QPointer<QWindow> m_window;
    QuitSteps& m_steps;
    bool m_exiting = false;
    QDeadlineTimer m_deadline;
};

} // namespace wendaro
