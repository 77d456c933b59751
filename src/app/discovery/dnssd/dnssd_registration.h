#pragma once

#include "discovery/dnssd/dnssd_operation.h"
#include "discovery/dnssd/dnssd_service.h"

#include <cstdint>

namespace wendaro {

// Advertises one service with its TXT record for as long as it is active. A name that this
// computer's daemon already publishes for another port fails with a name conflict (at once
// or through failed()); a name found taken on another host while the daemon probes it is
// replaced by another ("Name #2"), which registered() reports.
class DnsSdRegistration : public DnsSdOperation {
    Q_OBJECT
public:
    explicit DnsSdRegistration(QObject* parent = nullptr);

    // Throws DnsSdError when the request is refused at once.
    void start(const DnsSdServiceSpec& spec);

    bool isRegistered() const { return m_registered; }
    // The name under which the daemon registered the service, once registered; it differs
    // from the requested one after a rename.
    const QString& registeredName() const { return m_registeredName; }

Q_SIGNALS:
    void registered(const QString& name);

private:
    static void onReply(DNSServiceRef, uint32_t flags, int32_t error, const char* name, const char* type,
        const char* domain, void* context);

    bool m_registered = false;
    QString m_registeredName;
};

} // namespace wendaro
