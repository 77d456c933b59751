#pragma once

// Tests that span several test hosts of tests/netns/run_in_hosts.sh: the test in host 1
// starts this same test program in another host, running one peer test there, and talks to
// it through the peer's standard output.

#include <chrono>
#include <memory>
#include <QMap>
#include <QProcess>
#include <QString>

namespace wendaro::testing {

// Whether the program runs in a test host, and how many there are (0 outside).
int netnsHostCount();
// This test host's number, 0 outside.
int netnsHostNumber();

// The value of a peer parameter given by the starting test, empty when absent.
QString peerParameter(const char* name);
// Whether this process was started as a peer (peer tests skip themselves otherwise).
bool isNetnsPeer();
// Tells the starting test that a step is done (a line "PEER <word>").
void announcePeerStep(const QString& word);

class NetnsPeer {
public:
    // Runs the peer test `testName` (Suite.Test) in host `host` with the parameters.
    NetnsPeer(int host, const QString& testName, const QMap<QString, QString>& parameters = {});
    ~NetnsPeer();

    // Waits for the line "PEER <word>"; false when the time ran out or the peer ended.
    bool waitForStep(const QString& word, std::chrono::milliseconds timeout);
    // Waits for the peer to end and answers its exit code, -1 when it did not end in time
    // (it is then killed).
    int waitForExit(std::chrono::milliseconds timeout);
    // The peer test's own process (the host launcher execs into it).
    qint64 pid() const { return m_process->processId(); }
    // Everything the peer wrote so far, for failure messages.
    QString output() const { return m_output; }

private:
    void readOutput();

    std::unique_ptr<QProcess> m_process;
    QString m_output;
};

} // namespace wendaro::testing
