#include "hosting/http/connection_budget.h"

#include <algorithm>

namespace wendaro {

namespace {

// What the program holds without any peer, with room for the files of the requests under
// way; a quarter of a larger limit is kept too, for what grows with the connections.
constexpr std::uint64_t kReservedDescriptors = 40;
constexpr int kFewestConnections = 4;

} // namespace

int connectionCapFor(std::uint64_t openFileLimit, int wanted)
{
    const std::uint64_t reserved = std::max(kReservedDescriptors, openFileLimit / 4);
    const std::uint64_t room = openFileLimit > reserved ? openFileLimit - reserved : 0;
    const int cap = int(std::min<std::uint64_t>(room, std::uint64_t(std::max(wanted, 0))));
    return std::min(std::max(cap, kFewestConnections), std::max(wanted, 1));
}

} // namespace wendaro
