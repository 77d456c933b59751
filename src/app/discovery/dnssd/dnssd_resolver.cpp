/*
 * Asks the DNS-SD daemon where a found service lives and emits each answer as one resolved()
 * record. start() remembers the service and hands the request to adopt(); onReply() joins that
 * service with the host, port and TXT bytes of the reply, or ends the request through fail().
 */
#include "discovery/dnssd/dnssd_resolver.h"

#include "discovery/dnssd/dnssd_txt_record.h"

#include <dns_sd.h>
#include <QtEndian>

namespace wendaro {

DnsSdResolver::DnsSdResolver(QObject* parent)
    : DnsSdOperation(QStringLiteral("DNS-SD resolve"), parent)
{
}

void DnsSdResolver::start(const DnsSdService& service)
{
    // Kept for onReply(), which puts this service into every result instead of rebuilding it from
    // the reply's full name.
    m_service = service;
    const QByteArray name = service.name.toUtf8();
    const QByteArray type = service.type.toUtf8();
    const QByteArray domain = service.domain.toUtf8();
    DNSServiceRef ref = nullptr;
    const DNSServiceErrorType created
        = DNSServiceResolve(&ref, 0, uint32_t(service.interfaceIndex), name.constData(), type.constData(),
            domain.isEmpty() ? nullptr : domain.constData(), &DnsSdResolver::onReply, this);
    adopt(created, ref);
}

void DnsSdResolver::onReply(DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType error, const char*,
    const char* hostTarget, uint16_t port, uint16_t txtLength, const unsigned char* txt, void* context)
{
    auto* self = static_cast<DnsSdResolver*>(context);
    if (error != kDNSServiceErr_NoError) {
        self->fail(error);
        return;
    }
    // The port arrives in network byte order. The TXT bytes carry an explicit length, as they are
    // not a terminated string.
    const DnsSdResolvedService resolved { self->m_service, QString::fromUtf8(hostTarget),
        qFromBigEndian(port), decodeTxtRecord(QByteArray(reinterpret_cast<const char*>(txt), txtLength)) };
    Q_EMIT self->resolved(resolved);
}

} // namespace wendaro
