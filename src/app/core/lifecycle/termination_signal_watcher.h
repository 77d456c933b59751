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

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace wendaro
