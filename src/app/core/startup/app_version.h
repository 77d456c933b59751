#pragma once

#include "core/providers/provider_container.h"

#include <QCoreApplication>
#include <QString>

namespace wendaro {

// The program's version text, as the shell gives it to the application object; read once.
inline const Provider<QString> appVersionProvider { "appVersionProvider",
    [](ProviderContainer&) { return std::make_shared<QString>(QCoreApplication::applicationVersion()); } };

} // namespace wendaro
