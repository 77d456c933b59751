/*
 * Makes the services, sets them as the channel's handler and shares them with the caller.
 */
#include "platform_channel_handler_linux.h"

namespace wendaro {

std::shared_ptr<LinuxPlatformServices> installPlatformChannelHandler()
{
    auto services = std::make_shared<LinuxPlatformServices>();
    macosChannel().setHandler(services);
    return services;
}

} // namespace wendaro
