#pragma once

#include <cstdint>

namespace wendaro {

// Raises the process's soft limit of open files to its hard limit: every peer connection
// holds a descriptor, and the soft limit a desktop session hands down (often 1024) is far
// below what the system allows. Answers the soft limit in force afterwards; a failure to
// raise it leaves the old one.
std::uint64_t raiseOpenFileLimit();

// The soft limit of open files now in force.
std::uint64_t openFileLimit();

} // namespace wendaro
