/*
 * Runs this test program again in another test host and follows it through its output. Parameters
 * travel as prefixed environment variables that the peer reads back with peerParameter;
 * announcePeerStep prints the lines that waitForStep searches for in the output collected so far.
 * Output arrives through readyRead, so it grows while spinUntil keeps events running.
 */
#include "discovery/support/netns_peer.h"

#include "support/test_env.h"

#include <cstdio>
#include <cstdlib>
#include <QCoreApplication>
#include <QProcessEnvironment>

namespace wendaro::testing {

namespace {

const char kPeerVariable[] = "WENDARO_NETNS_PEER";
const QString kParameterPrefix = QStringLiteral("WENDARO_PEER_");

int numberFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    // Text that is no number gives 0 as well, the same as an unset variable.
    return value ? std::atoi(value) : 0;
}

} // namespace

int netnsHostCount()
{
    return numberFromEnvironment("NETNS_HOSTS");
}

int netnsHostNumber()
{
    return numberFromEnvironment("NETNS_HOST");
}

QString peerParameter(const char* name)
{
    return qEnvironmentVariable(qPrintable(kParameterPrefix + QString::fromLatin1(name)));
}

bool isNetnsPeer()
{
    return netnsHostCount() > 0 && qEnvironmentVariableIsSet(kPeerVariable);
}

void announcePeerStep(const QString& word)
{
    std::printf("PEER %s\n", qPrintable(word));
    // Standard output is a pipe here and therefore buffered; without the flush the starting test
    // would wait for a line that has not left the peer.
    std::fflush(stdout);
}

NetnsPeer::NetnsPeer(int host, const QString& testName, const QMap<QString, QString>& parameters)
    : m_process(std::make_unique<QProcess>())
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kPeerVariable), QStringLiteral("1"));
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        environment.insert(kParameterPrefix + it.key(), it.value());
    }
    m_process->setProcessEnvironment(environment);
    // Brings test failures written to standard error into output() too.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(m_process.get(), &QProcess::readyRead, [this] { readOutput(); });
    m_process->start(QStringLiteral("in-host"),
        { QString::number(host), QCoreApplication::applicationFilePath(),
            QStringLiteral("--gtest_filter=") + testName });
}

NetnsPeer::~NetnsPeer()
{
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

void NetnsPeer::readOutput()
{
    m_output += QString::fromUtf8(m_process->readAll());
}

bool NetnsPeer::waitForStep(const QString& word, std::chrono::milliseconds timeout)
{
    // The line break belongs to the search, so "serv" does not match "PEER serving".
    const QString line = QStringLiteral("PEER ") + word + QLatin1Char('\n');
    // A peer that ends early stops the wait at once; the second check then decides whether the
    // line had come.
    return spinUntil(
               [&] { return m_output.contains(line) || m_process->state() == QProcess::NotRunning; }, timeout)
        && m_output.contains(line);
}

int NetnsPeer::waitForExit(std::chrono::milliseconds timeout)
{
    if (!spinUntil([&] { return m_process->state() == QProcess::NotRunning; }, timeout)) {
        m_process->kill();
        m_process->waitForFinished(5000);
        readOutput();
        return -1;
    }
    readOutput();
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

} // namespace wendaro::testing
