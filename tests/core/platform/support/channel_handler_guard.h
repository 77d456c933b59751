#pragma once

#include "core/platform/platform_channel.h"

#include <memory>

namespace wendaro::testing {

// Installs a handler on "wendaro/macos" for one test and puts the previous one back.
class ChannelHandlerGuard {
public:
    explicit ChannelHandlerGuard(std::shared_ptr<PlatformChannelHandler> handler)
        : m_previous(macosChannel().handler())
    {
        macosChannel().setHandler(std::move(handler));
    }
    ~ChannelHandlerGuard() { macosChannel().setHandler(m_previous); }
    ChannelHandlerGuard(const ChannelHandlerGuard&) = delete;
    ChannelHandlerGuard& operator=(const ChannelHandlerGuard&) = delete;

private:
    std::shared_ptr<PlatformChannelHandler> m_previous;
};

} // namespace wendaro::testing
