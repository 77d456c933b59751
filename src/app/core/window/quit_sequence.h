#pragma once

#include <chrono>
#include <functional>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWindow>

namespace wendaro {

// The one way the application ends on purpose (tray, Ctrl+Q, closing without close-to-tray,
// the session ending, SIGTERM): hide, tell the peers, end. Runs once per process: later
// requests return at once. Pending writes are awaited last, so that what the clean-up itself
// stored is kept too.
class QuitSequence {
public:
    static constexpr std::chrono::milliseconds kCleanupLimit { 400 };

    struct Hooks {
        std::function<QCoro::Task<void>()> removeTray = []() -> QCoro::Task<void> { co_return; };
        std::function<QCoro::Task<void>()> sendExitAnnouncement = []() -> QCoro::Task<void> { co_return; };
        // Ends once the writes already started (the preferences) have reached the disk; the
        // process ends only after it, however long that takes.
        std::function<QCoro::Task<void>()> finishWrites = []() -> QCoro::Task<void> { co_return; };
        // Ends the event loop with the exit code (QCoreApplication::exit by default).
        std::function<void(int)> endProcess;
    };

    QuitSequence(QPointer<QWindow> window, Hooks hooks);

    QCoro::Task<void> exitApplication(bool windowAlreadyHidden = false);
    bool isExiting() const { return m_exiting; }

private:
    QPointer<QWindow> m_window;
    Hooks m_hooks;
    bool m_exiting = false;
};

} // namespace wendaro
