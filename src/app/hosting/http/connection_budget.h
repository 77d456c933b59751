#pragma once

#include <cstdint>

namespace wendaro {

// The peer connections a process may hold with this open-file limit: every connection holds a
// descriptor, and room stays for the rest of the program (the window and its toolkit, the
// worker threads, the files that requests open, the program's own files). Never above
// `wanted`, and never so few that no peer gets in.
int connectionCapFor(std::uint64_t openFileLimit, int wanted);

} // namespace wendaro
