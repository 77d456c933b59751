#include "discovery/dnssd/dnssd_operation.h"

#include "core/logging/logger.h"

#include <cstdlib>
#include <dns_sd.h>
#include <QPointer>
#include <QSocketNotifier>
#include <utility>

namespace wendaro {

namespace {

const Logger kLog(QStringLiteral("Mdns"));

// The compatibility library prints a warning for every program that links it unless told
// not to.
void quietCompatibilityWarnings()
{
    static const bool done = [] {
        setenv("AVAHI_COMPAT_NOWARN", "1", 0);
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace

DnsSdOperation::DnsSdOperation(QString operation, QObject* parent)
    : QObject(parent)
    , m_operation(std::move(operation))
{
    quietCompatibilityWarnings();
}

DnsSdOperation::~DnsSdOperation()
{
    stop();
}

void DnsSdOperation::adopt(int created, DNSServiceRef ref)
{
    stop();
    if (created != kDNSServiceErr_NoError) {
        if (ref) {
            DNSServiceRefDeallocate(ref);
        }
        const DnsSdError error(m_operation, created);
        // Without a reachable daemon every request fails here at once; the caller goes on
        // by its other means of discovery.
        kLog.info(error.text());
        throw error;
    }
    const int fd = DNSServiceRefSockFD(ref);
    if (fd < 0) {
        DNSServiceRefDeallocate(ref);
        throw DnsSdError(m_operation, kDNSServiceErr_BadReference);
    }
    m_ref = ref;
    // Not a child: the notifier may be the sender of the signal during which this operation
    // is stopped or deleted.
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    connect(m_notifier, &QSocketNotifier::activated, this, &DnsSdOperation::processReplies);
}

void DnsSdOperation::stop()
{
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_ref) {
        // The library keeps the request alive until a reply being delivered has returned.
        DNSServiceRefDeallocate(std::exchange(m_ref, nullptr));
    }
}

void DnsSdOperation::fail(int code)
{
    stop();
    Q_EMIT failed(DnsSdError(m_operation, code));
}

void DnsSdOperation::processReplies()
{
    QPointer<DnsSdOperation> guard(this);
    const DNSServiceRef ref = m_ref;
    if (!ref) {
        return;
    }
    const DNSServiceErrorType result = DNSServiceProcessResult(ref);
    // A callback may have stopped or deleted this operation.
    if (guard && m_ref == ref && result != kDNSServiceErr_NoError) {
        fail(result);
    }
}

} // namespace wendaro
