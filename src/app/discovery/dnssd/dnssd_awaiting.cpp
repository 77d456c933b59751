/*
 * Turns the signals of DNS-SD requests into awaited results. Each function connects a request to a
 * Waiter, suspends on it and after resuming judges the outcome by what the slots left in its local
 * variables. The slots capture those locals by reference; this holds because the waiter is the
 * context of the connections, which end with it. Where the request is a local too, leaving the
 * coroutine closes it.
 */
#include "discovery/dnssd/dnssd_awaiting.h"

#include "discovery/dnssd/dnssd_address_query.h"
#include "discovery/dnssd/dnssd_resolver.h"

#include <coroutine>
#include <optional>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace wendaro {

namespace {

// Suspends a coroutine until settle() or the time-out. The coroutine resumes from an event
// of its own, never inside a DNS-SD callback or a signal of the objects it owns, so it may
// stop or delete the request (and this waiter with its timer).
class Waiter : public QObject {
public:
    explicit Waiter(std::chrono::milliseconds timeout)
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(timeout);
        // A time-out leaves m_settled false and reports nothing itself; the waiting function
        // recognises it by the missing answer.
        connect(&m_timer, &QTimer::timeout, this, [this] { resumeLater(); });
    }

    void settle()
    {
        if (!m_settled) {
            m_settled = true;
            m_timer.stop();
            resumeLater();
        }
    }

    auto wait()
    {
        struct Awaiter {
            Waiter* waiter;
            // When settle() came before the wait, the coroutine goes on without suspending, and
            // the event already queued finds no handle or no waiter.
            bool await_ready() const noexcept { return waiter->m_settled; }
            void await_suspend(std::coroutine_handle<> handle)
            {
                waiter->m_handle = handle;
                // The time runs from the suspension, not from the construction of the waiter.
                waiter->m_timer.start();
            }
            void await_resume() const noexcept { }
        };
        return Awaiter { this };
    }

private:
    void resumeLater()
    {
        // Posted to the application object, since the resumed coroutine may destroy the waiter,
        // which must not happen inside an event of the waiter's own. The QPointer covers a waiter
        // that is gone before the event runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [waiter = QPointer<Waiter>(this)] {
                if (!waiter) {
                    return;
                }
                // The handle is cleared before resuming because two events can be queued: if the
                // timer fires and an answer settles before the first event runs, the second must
                // not resume the coroutine again.
                if (auto handle = std::exchange(waiter->m_handle, nullptr)) {
                    handle.resume();
                }
            },
            Qt::QueuedConnection);
    }

    QTimer m_timer;
    std::coroutine_handle<> m_handle;
    bool m_settled = false;
};

} // namespace

QCoro::Task<QString> waitUntilRegistered(DnsSdRegistration& registration, std::chrono::milliseconds timeout)
{
    // The caller owns the registration and may destroy it during the suspension, so after the wait
    // it is reached through this pointer alone.
    QPointer<DnsSdRegistration> watched(&registration);
    if (!registration.isRegistered()) {
        Waiter waiter(timeout);
        std::optional<DnsSdError> failure;
        QObject::connect(&registration, &DnsSdRegistration::registered, &waiter, [&] { waiter.settle(); });
        QObject::connect(&registration, &DnsSdOperation::failed, &waiter, [&](const DnsSdError& error) {
            failure = error;
            waiter.settle();
        });
        // Ends the wait at once when the object goes away, rather than at the time-out.
        QObject::connect(&registration, &QObject::destroyed, &waiter, [&] { waiter.settle(); });
        co_await waiter.wait();
        if (failure) {
            throw *failure;
        }
    }
    // A time-out and a vanished registration both end here, with the same timed-out error.
    if (!watched || !watched->isRegistered()) {
        throw DnsSdError::timedOut(QStringLiteral("DNS-SD registration"));
    }
    co_return watched->registeredName();
}

QCoro::Task<DnsSdResolvedService> resolveDnsSdService(DnsSdService service, std::chrono::milliseconds timeout)
{
    DnsSdResolver resolver;
    Waiter waiter(timeout);
    std::optional<DnsSdResolvedService> answer;
    std::optional<DnsSdError> failure;
    QObject::connect(&resolver, &DnsSdResolver::resolved, &waiter, [&](const DnsSdResolvedService& resolved) {
        // The first answer stays; a further one can still arrive between settling and the queued
        // resume.
        if (!answer) {
            answer = resolved;
        }
        waiter.settle();
    });
    QObject::connect(&resolver, &DnsSdOperation::failed, &waiter, [&](const DnsSdError& error) {
        failure = error;
        waiter.settle();
    });
    // Started after the connections, so no reply is missed. A refusal throws from here and reaches
    // whoever awaits the task.
    resolver.start(service);
    co_await waiter.wait();
    if (failure) {
        throw *failure;
    }
    if (!answer) {
        throw DnsSdError::timedOut(QStringLiteral("DNS-SD resolve of ") + service.name);
    }
    co_return *answer;
}

QCoro::Task<QList<QHostAddress>> queryIpv4Addresses(
    QString hostName, int interfaceIndex, std::chrono::milliseconds timeout)
{
    DnsSdAddressQuery query;
    Waiter waiter(timeout);
    QList<QHostAddress> addresses;
    std::optional<DnsSdError> failure;
    QObject::connect(&query, &DnsSdAddressQuery::addressAdded, &waiter, [&](const QHostAddress& address) {
        // The open query may report an address more than once, for instance for two interfaces.
        if (!addresses.contains(address)) {
            addresses.append(address);
        }
        waiter.settle();
    });
    QObject::connect(&query, &DnsSdOperation::failed, &waiter, [&](const DnsSdError& error) {
        failure = error;
        waiter.settle();
    });
    query.start(hostName, interfaceIndex);
    co_await waiter.wait();
    // A failure outweighs addresses that have already arrived; they are dropped.
    if (failure) {
        throw *failure;
    }
    co_return addresses;
}

} // namespace wendaro
