// DNS-SD requests go through the D-Bus system bus to a daemon that publishes on every
// interface of the machine, whatever network namespace the test runs in. Outside the test
// hosts of tests/netns the bus must therefore be one that does not exist. This runs before
// main(), ahead of any bus connection, which reads the address only once per process.

#include <cstdlib>

namespace {

const bool kSystemBusIsolated = [] {
    if (!std::getenv("NETNS_HOSTS")) {
        setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/wendaro-test-system-bus", 1);
    }
    return true;
}();

} // namespace
