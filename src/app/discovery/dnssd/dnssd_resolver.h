#pragma once

#include "discovery/dnssd/dnssd_operation.h"
#include "discovery/dnssd/dnssd_service.h"

#include <cstdint>

namespace wendaro {

// Resolves a found service to its host name, port and TXT attributes. The request stays
// open and reports again when the service's records change; stop it once answered.
class DnsSdResolver : public DnsSdOperation {
    Q_OBJECT
public:
    explicit DnsSdResolver(QObject* parent = nullptr);

    // Throws DnsSdError when the request is refused at once.
    void start(const DnsSdService& service);

Q_SIGNALS:
    void resolved(const wendaro::DnsSdResolvedService& service);

private:
    static void onReply(DNSServiceRef, uint32_t flags, uint32_t interfaceIndex, int32_t error,
        const char* fullName, const char* hostTarget, uint16_t port, uint16_t txtLength,
        const unsigned char* txt, void* context);

    DnsSdService m_service;
};

} // namespace wendaro
