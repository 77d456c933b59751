#pragma once

#include "core/lifecycle/discovery_lifecycle.h"
#include "core/providers/provider_container.h"

#include <memory>

namespace wendaro {

// The lifecycle's steps run this container's discovery (discovery_service.h).
class ContainerDiscoveryLifecycle final : public DiscoveryLifecycle {
public:
    explicit ContainerDiscoveryLifecycle(ProviderContainer& container)
        : m_container(container)
    {
    }

    QCoro::Task<void> startNetworkServices(std::function<void(std::exception_ptr)> serverFailed) override;
    QCoro::Task<void> stopForSleep() override;
    QCoro::Task<void> stopForQuit() override;
    QCoro::Task<void> resumeAfterWake() override;

private:
    ProviderContainer& m_container;
};

// The screens read discovery's lifecycle here; tests put their own in.
inline const Provider<DiscoveryLifecycle> discoveryLifecycleProvider { "discoveryLifecycleProvider",
    [](ProviderContainer& container) { return std::make_shared<ContainerDiscoveryLifecycle>(container); } };

} // namespace wendaro
