#pragma once

#include "core/providers/provider_container.h"

#include <QCoro/QCoroTask>

namespace wendaro {

// Empties the stored preferences (settings, paired devices, history, shared folders,
// identity, window frame, welcome flag) for the next start. The running instance keeps its
// state, its server and its paired devices until the user restarts it; what it changes
// meanwhile is kept in memory and reported as not stored. Fails when the file could not be
// emptied.
QCoro::Task<void> resetApplicationData(ProviderContainer& container);

} // namespace wendaro
