/*
 * Registers one service with the DNS-SD daemon and turns the daemon's reply into registered() or,
 * through the base class, failed(). start() clears what an earlier run reported and hands the new
 * request to adopt(); onReply() later stores the name the daemon chose.
 */
#include "discovery/dnssd/dnssd_registration.h"

#include "discovery/dnssd/dnssd_txt_record.h"

#include <dns_sd.h>
#include <QtEndian>

namespace wendaro {

DnsSdRegistration::DnsSdRegistration(QObject* parent)
    : DnsSdOperation(QStringLiteral("DNS-SD registration"), parent)
{
}

void DnsSdRegistration::start(const DnsSdServiceSpec& spec)
{
    m_registered = false;
    m_registeredName.clear();
    const QByteArray txt = encodeTxtRecord(spec.txt);
    const QByteArray name = spec.name.toUtf8();
    const QByteArray type = spec.type.toUtf8();
    DNSServiceRef ref = nullptr;
    // The port is passed in network byte order, and `this` travels as the context through which
    // the static onReply() finds its object.
    const DNSServiceErrorType created = DNSServiceRegister(&ref, 0, 0, name.constData(), type.constData(),
        nullptr, nullptr, qToBigEndian(spec.port), uint16_t(txt.size()),
        txt.isEmpty() ? nullptr : txt.constData(), &DnsSdRegistration::onReply, this);
    adopt(created, ref);
}

void DnsSdRegistration::onReply(DNSServiceRef, DNSServiceFlags, DNSServiceErrorType error, const char* name,
    const char*, const char*, void* context)
{
    auto* self = static_cast<DnsSdRegistration*>(context);
    if (error != kDNSServiceErr_NoError) {
        // Cleared before fail(), so a slot on failed() already sees isRegistered() as false.
        self->m_registered = false;
        self->fail(error);
        return;
    }
    self->m_registered = true;
    self->m_registeredName = QString::fromUtf8(name);
    Q_EMIT self->registered(self->m_registeredName);
}

} // namespace wendaro
