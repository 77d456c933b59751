#pragma once

#include "core/providers/provider_container.h"
#include "core/records/record.h"
#include "core/theme/color_scheme.h"

#include <optional>

namespace wendaro {

// The light scheme made from the system's colours.
struct DynamicColors {
    WENDARO_RECORD(DynamicColors)
    ColorScheme lightScheme;
    static auto fields() { return std::tuple { field("lightScheme", &DynamicColors::lightScheme) }; }
};

using OptionalDynamicColors = std::optional<DynamicColors>;

// Start-up overrides it with what detectDynamicColors found.
inline const Provider<OptionalDynamicColors> dynamicColorsProvider
    = Provider<OptionalDynamicColors>::unset("dynamicColorsProvider");

} // namespace wendaro
