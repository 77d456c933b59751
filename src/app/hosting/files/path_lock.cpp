/*
 * Makes changes to one folder run one after another by linking completion signals. The table keeps
 * the last signal per key: enter() gives a newcomer that signal to wait for and leaves its own in
 * its place. Destroying the ticket completes its signal and drops the key if nobody queued behind
 * it.
 */
#include "hosting/files/path_lock.h"

#include "hosting/files/host_paths.h"

namespace wendaro {

PathLockTable::Ticket::Ticket(
    PathLockTable& table, QString key, CompletionSignal previous, CompletionSignal own)
    : m_table(&table)
    , m_key(std::move(key))
    , m_previous(std::move(previous))
    , m_own(std::move(own))
{
}

// The source's table becomes null, so its destructor returns early; otherwise it would complete
// the signal while the new ticket still holds the place.
PathLockTable::Ticket::Ticket(Ticket&& other) noexcept
    : m_table(std::exchange(other.m_table, nullptr))
    , m_key(std::move(other.m_key))
    , m_previous(other.m_previous)
    , m_own(other.m_own)
{
}

PathLockTable::Ticket::~Ticket()
{
    if (!m_table) {
        return;
    }
    m_own.complete();
    const auto it = m_table->m_lastSignals.constFind(m_key);
    // A later caller that queued behind this one owns the key now.
    if (it != m_table->m_lastSignals.cend() && it->isSameAs(m_own)) {
        m_table->m_lastSignals.erase(it);
    }
}

PathLockTable& PathLockTable::instance()
{
    static PathLockTable table;
    return table;
}

QString PathLockTable::keyFor(const QString& rootId, const QString& relativePath)
{
    return rootId + QLatin1Char('/') + normalizeRelativePath(relativePath);
}

PathLockTable::Ticket PathLockTable::enter(const QString& key)
{
    CompletionSignal own;
    auto it = m_lastSignals.find(key);
    CompletionSignal previous;
    if (it == m_lastSignals.end()) {
        previous.complete();
        m_lastSignals.insert(key, own);
    } else {
        previous = *it;
        *it = own;
    }
    return Ticket(*this, key, previous, own);
}

} // namespace wendaro
