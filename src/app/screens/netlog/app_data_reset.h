#pragma once

#include "core/providers/provider_container.h"

#include <QCoro/QCoroTask>

namespace wendaro {

// Removes every stored preference for good (settings, paired devices, history, shared
// folders, identity, window frame, welcome flag) and takes from the running instance what
// it must not keep until it ends: the paired devices lose their rights at once and the file
// server stops, so nothing the reset removed is served any more. Fails when the store could
// not be emptied; the application is meant to quit afterwards either way.
QCoro::Task<void> resetApplicationData(ProviderContainer& container);

} // namespace wendaro
