#pragma once

#include "core/platform/linux_platform_services.h"

#include <memory>

namespace wendaro {

// Installs the shell's handler of "wendaro/macos" once, at window set-up. Answers it so
// that the set-up can give it the window-on-top and launch-at-login hooks.
std::shared_ptr<LinuxPlatformServices> installPlatformChannelHandler();

} // namespace wendaro
