#pragma once

#include "discovery/dnssd/dnssd_operation.h"
#include "discovery/dnssd/dnssd_service.h"

#include <cstdint>

namespace wendaro {

// Browses for the instances of one service type in the default domain. An instance seen on
// several interfaces is reported once per interface.
class DnsSdBrowser : public DnsSdOperation {
    Q_OBJECT
public:
    explicit DnsSdBrowser(QObject* parent = nullptr);

    // Throws DnsSdError when the request is refused at once, as it is when no daemon can
    // be reached.
    void start(const QString& type);

Q_SIGNALS:
    void serviceFound(const wendaro::DnsSdService& service);
    void serviceLost(const wendaro::DnsSdService& service);

private:
    static void onReply(DNSServiceRef, uint32_t flags, uint32_t interfaceIndex, int32_t error,
        const char* name, const char* type, const char* domain, void* context);
};

} // namespace wendaro
