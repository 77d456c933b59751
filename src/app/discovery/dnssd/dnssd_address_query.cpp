/*
 * Keeps an A record query open and turns the daemon's replies into signals. start passes this
 * object to the library as context; the base class watches the socket and its processing calls
 * onReply.
 */
#include "discovery/dnssd/dnssd_address_query.h"

#include <dns_sd.h>
#include <QtEndian>

namespace wendaro {

DnsSdAddressQuery::DnsSdAddressQuery(QObject* parent)
    : DnsSdOperation(QStringLiteral("DNS-SD address query"), parent)
{
}

void DnsSdAddressQuery::start(const QString& hostName, int interfaceIndex)
{
    const QByteArray name = hostName.toUtf8();
    DNSServiceRef ref = nullptr;
    const DNSServiceErrorType created = DNSServiceQueryRecord(&ref, 0, uint32_t(interfaceIndex),
        name.constData(), kDNSServiceType_A, kDNSServiceClass_IN, &DnsSdAddressQuery::onReply, this);
    // Takes the request over, replacing an earlier one, or throws.
    adopt(created, ref);
}

void DnsSdAddressQuery::onReply(DNSServiceRef, DNSServiceFlags flags, uint32_t, DNSServiceErrorType error,
    const char*, uint16_t type, uint16_t, uint16_t dataLength, const void* data, uint32_t, void* context)
{
    auto* self = static_cast<DnsSdAddressQuery*>(context);
    if (error != kDNSServiceErr_NoError) {
        // Nothing may follow but the return: a receiver of failed may delete this object.
        self->fail(error);
        return;
    }
    if (type != kDNSServiceType_A || dataLength != 4 || !data) {
        return;
    }
    // The record holds network byte order and QHostAddress wants a host number: the bytes 192,
    // 168, 1, 20 become 0xC0A80114.
    const QHostAddress address(qFromBigEndian<quint32>(data));
    if (flags & kDNSServiceFlagsAdd) {
        Q_EMIT self->addressAdded(address);
    } else {
        Q_EMIT self->addressRemoved(address);
    }
}

} // namespace wendaro
