/*
 * Keeps a browse request open and reports instances that appear and vanish. As in the address
 * query, the base class owns the request and drives onReply from its socket.
 */
#include "discovery/dnssd/dnssd_browser.h"

#include <dns_sd.h>

namespace wendaro {

DnsSdBrowser::DnsSdBrowser(QObject* parent)
    : DnsSdOperation(QStringLiteral("DNS-SD browse"), parent)
{
}

void DnsSdBrowser::start(const QString& type)
{
    const QByteArray typeBytes = type.toUtf8();
    DNSServiceRef ref = nullptr;
    // Interface 0 browses on all interfaces, and the null domain stands for the default.
    const DNSServiceErrorType created
        = DNSServiceBrowse(&ref, 0, 0, typeBytes.constData(), nullptr, &DnsSdBrowser::onReply, this);
    adopt(created, ref);
}

void DnsSdBrowser::onReply(DNSServiceRef, DNSServiceFlags flags, uint32_t interfaceIndex,
    DNSServiceErrorType error, const char* name, const char* type, const char* domain, void* context)
{
    auto* self = static_cast<DnsSdBrowser*>(context);
    if (error != kDNSServiceErr_NoError) {
        self->fail(error);
        return;
    }
    // Copies the strings, which the library keeps only for the callback. The interface index tells
    // apart one instance seen on several interfaces.
    const DnsSdService service { QString::fromUtf8(name), QString::fromUtf8(type), QString::fromUtf8(domain),
        int(interfaceIndex) };
    if (flags & kDNSServiceFlagsAdd) {
        Q_EMIT self->serviceFound(service);
    } else {
        Q_EMIT self->serviceLost(service);
    }
}

} // namespace wendaro
