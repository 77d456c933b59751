#pragma once

#include "discovery/dnssd/dnssd_operation.h"

#include <cstdint>
#include <QHostAddress>

namespace wendaro {

// Asks for the A records of a host name ("host1.local."), which is how a resolved service's
// IPv4 addresses are found here: the daemon of this platform has no combined address
// lookup. The request stays open and reports records that come and go.
class DnsSdAddressQuery : public DnsSdOperation {
    Q_OBJECT
public:
    explicit DnsSdAddressQuery(QObject* parent = nullptr);

    // Throws DnsSdError when the request is refused at once.
    void start(const QString& hostName, int interfaceIndex = 0);

Q_SIGNALS:
    void addressAdded(const QHostAddress& address);
    void addressRemoved(const QHostAddress& address);

private:
    static void onReply(DNSServiceRef, uint32_t flags, uint32_t interfaceIndex, int32_t error,
        const char* fullName, uint16_t type, uint16_t recordClass, uint16_t dataLength, const void* data,
        uint32_t ttl, void* context);
};

} // namespace wendaro
