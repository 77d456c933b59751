#pragma once

#include "core/async/completion_signal.h"

#include <QHash>
#include <QString>
#include <type_traits>

namespace wendaro {

// One process-wide chain per folder of a shared root: every change inside a folder (by a
// paired device or by the local browser) waits for the changes queued before it there.
class PathLockTable {
public:
    // A place in the chain of one key; leaving it (destruction) lets the next one run.
    class Ticket {
    public:
        Ticket(PathLockTable& table, QString key, CompletionSignal previous, CompletionSignal own);
        Ticket(Ticket&& other) noexcept;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        ~Ticket();

        const CompletionSignal& previous() const { return m_previous; }

    private:
        PathLockTable* m_table;
        QString m_key;
        CompletionSignal m_previous;
        CompletionSignal m_own;
    };

    static PathLockTable& instance();

    // Throws FileHostError "entry-unavailable" for a malformed path before queueing.
    static QString keyFor(const QString& rootId, const QString& relativePath);

    Ticket enter(const QString& key);
    bool isEmpty() const { return m_lastSignals.isEmpty(); }

private:
    QHash<QString, CompletionSignal> m_lastSignals;
};

// Runs the action after every operation queued earlier under root id + "/" + the normalised
// path has finished, whatever their outcome.
template <class Action>
auto runPathLocked(QString rootId, QString relativePath, Action action) -> std::invoke_result_t<Action&>
{
    PathLockTable::Ticket ticket
        = PathLockTable::instance().enter(PathLockTable::keyFor(rootId, relativePath));
    co_await ticket.previous();
    co_return co_await action();
}

} // namespace wendaro
