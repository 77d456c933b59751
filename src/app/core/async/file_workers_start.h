#pragma once

namespace wendaro {

// Starts every thread of the file-work pool (fileWorkPool) now, and keeps them. A thread's
// event dispatcher needs a descriptor of its own as it starts, and the toolkit ends the
// process when it gets none: a thread started later, on a request's path while peers hold
// every descriptor, would end it. Call once descriptors are plenty (at start-up); later
// calls return at once.
void startFileWorkers();

} // namespace wendaro
