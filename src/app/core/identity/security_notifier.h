#pragma once

#include "core/identity/security_context_store.h"
#include "core/identity/stored_security_context.h"
#include "core/persistence/persistence_service.h"
#include "core/providers/notifier.h"
#include "core/providers/provider_container.h"

namespace wendaro {

// Holds the device identity for the life of the process: read from the store when first
// used (start-up has created it by then) and never changed while the process runs.
// Readers take privateKey and certificate for TLS and certificateHash as the own fingerprint.
class SecurityNotifier : public Notifier<StoredSecurityContext> {
public:
    explicit SecurityNotifier(PersistenceService& persistence)
        : Notifier<StoredSecurityContext>(readSecurityContext(persistence.store()))
        , m_persistence(persistence)
    {
    }

    PersistenceService& persistence() const { return m_persistence; }

private:
    PersistenceService& m_persistence;
};

inline const Provider<SecurityNotifier> securityProvider { "securityProvider",
    [](ProviderContainer& container) {
        return std::make_shared<SecurityNotifier>(container.read(persistenceProvider));
    } };

} // namespace wendaro
