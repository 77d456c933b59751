#pragma once

#include "core/providers/provider_container.h"

#include <QStringList>

namespace wendaro {

// The command line the process was started with; start-up overrides it.
inline const Provider<QStringList> launchArgsProvider { "launchArgsProvider",
    [](ProviderContainer&) { return std::make_shared<QStringList>(); } };

// "/startup" or "-startup": started at login, the main window stays hidden.
inline bool isStartAtLogin(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("/startup")) || arguments.contains(QStringLiteral("-startup"));
}

} // namespace wendaro
