#pragma once

#include "core/theme/dynamic_colors.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>

namespace wendaro {

// The light scheme from the desktop's accent colour (the freedesktop settings portal's
// "accent-color"), or none when the desktop offers none. Linux desktops have no core
// palette to ask for. Each outcome is printed to the console.
QCoro::Task<OptionalDynamicColors> detectDynamicColors(QDBusConnection bus = QDBusConnection::sessionBus());

} // namespace wendaro
