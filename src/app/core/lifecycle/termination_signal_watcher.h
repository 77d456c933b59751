#pragma once

#include <memory>
#include <QObject>
#include <QSocketNotifier>

namespace wendaro {

// SIGTERM, SIGINT and SIGHUP become terminationRequested() on the event loop, so that the
// quit goes through the application's clean-up instead of ending the process at once.
// One per process.
class TerminationSignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignalWatcher(QObject* parent = nullptr);
    ~TerminationSignalWatcher() override;

    // The process is ending: the signals are ignored from now on, also once this watcher is
    // gone, instead of ending it at once. A sender that tells a whole process group (as
    // `timeout` does) delivers the same signal twice; the second must not cut the end short.
    void ignoreFromNowOn();

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_ignoring = false;
};

} // namespace wendaro
