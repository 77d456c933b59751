/*
 * Brings SIGTERM, SIGINT and SIGHUP into the Qt event loop. The handler writes the signal's number
 * as one byte into a socket pair, and a notifier on the other end has it read and emitted as a Qt
 * signal. The pair is shared by the whole process, so only one watcher can exist at a time.
 */
#include "core/lifecycle/termination_signal_watcher.h"

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wendaro {

namespace {

int gSignalPipe[2] = { -1, -1 };
constexpr int kWatchedSignals[] = { SIGTERM, SIGINT, SIGHUP };

// Runs in signal context, where few functions may be called; write is one of them. The socket does
// not block, so a full buffer cannot stall the handler.
void forwardSignal(int signalNumber)
{
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[0], &byte, 1);
}

} // namespace

TerminationSignalWatcher::TerminationSignalWatcher(QObject* parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSignalPipe) != 0) {
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(gSignalPipe[1], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignalWatcher::readSignal);
    struct sigaction action { };
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Installed last, when the pair and its reader are ready.
    for (int signalNumber : kWatchedSignals) {
        ::sigaction(signalNumber, &action, nullptr);
    }
}

TerminationSignalWatcher::~TerminationSignalWatcher()
{
    // The handlers go before the descriptors close, so that none writes to a closed one. After
    // ignoreFromNowOn the signals stay ignored for the rest of the exit.
    for (int signalNumber : kWatchedSignals) {
        std::signal(signalNumber, m_ignoring ? SIG_IGN : SIG_DFL);
    }
    m_notifier.reset();
    for (int& end : gSignalPipe) {
        if (end >= 0) {
            ::close(end);
            end = -1;
        }
    }
}

void TerminationSignalWatcher::ignoreFromNowOn()
{
    m_ignoring = true;
    for (int signalNumber : kWatchedSignals) {
        std::signal(signalNumber, SIG_IGN);
    }
}

void TerminationSignalWatcher::readSignal()
{
    unsigned char byte = 0;
    // Several signals may wait behind one activation; the loop ends when the non-blocking read
    // finds nothing more.
    while (::read(gSignalPipe[1], &byte, 1) == 1) {
        Q_EMIT terminationRequested(int(byte));
    }
}

} // namespace wendaro
