/*
 * Binds every channel to the multicast or DNS-SD service of a container, replacing defaults that
 * do nothing. The functions are plain forwarders: those that return a task pass on the service's
 * own, for the caller to await or drop.
 */
#include "discovery/network_change/discovery_channels.h"

#include "discovery/dnssd/mdns_service.h"
#include "discovery/multicast/multicast_service.h"

namespace wendaro {

std::shared_ptr<DiscoveryChannels> makeDiscoveryChannels(ProviderContainer& container)
{
    auto channels = std::make_shared<DiscoveryChannels>();
    // The services are read when used: the container outlives this object, and a service
    // that is never used is never made.
    ProviderContainer* c = &container;
    channels->sendAnnouncement = [c](AnnouncementOptions options) {
        return c->read(multicastServiceProvider).sendAnnouncement(options);
    };
    channels->restartMulticastListener
        = [c] { return c->read(multicastServiceProvider).restartMulticastListener(); };
    // The task's result tells the caller whether a listener was running.
    channels->stopListening = [c] { return c->read(multicastServiceProvider).stopListening(); };
    channels->waitForMulticastQueue
        = [c] { return c->read(multicastServiceProvider).waitForMulticastQueue(); };
    // The one channel without a task: the call into the service has returned when this returns.
    channels->clearInterfaceCache = [c] { c->read(multicastServiceProvider).clearInterfaceCache(); };
    channels->startAdvertising
        = [c](int port) { return c->read(mdnsServiceProvider).startAdvertising(port); };
    channels->stopAdvertising = [c] { return c->read(mdnsServiceProvider).stopAdvertising(); };
    channels->startBrowsing = [c] { return c->read(mdnsServiceProvider).startBrowsing(); };
    channels->stopBrowsing = [c] { return c->read(mdnsServiceProvider).stopBrowsing(); };
    return channels;
}

} // namespace wendaro
