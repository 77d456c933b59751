/*
 * Registers overrides by provider address and releases values newest first.
 */
#include "core/providers/provider_container.h"

namespace wendaro {

ProviderContainer::ProviderContainer(std::vector<ProviderOverride> overrides)
{
    for (ProviderOverride& entry : overrides) {
        m_overrides[entry.key] = std::move(entry.create);
    }
}

ProviderContainer::~ProviderContainer()
{
    // The map's references go first, so each pop_back can release its value.
    m_values.clear();
    while (!m_creationOrder.empty()) {
        m_creationOrder.pop_back();
    }
}

} // namespace wendaro
