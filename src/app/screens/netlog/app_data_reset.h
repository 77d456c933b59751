#pragma once

#include "core/providers/provider_container.h"
#include "screens/common/snack_bar_service.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace wendaro {

// Empties the stored preferences (settings, paired devices, history, shared folders,
// identity, window frame, welcome flag) for the next start. The running instance keeps its
// state, its server and its paired devices until the user restarts it; what the person
// changes meanwhile applies in memory and on screen but never reaches the file, and the first
// such change says once, in `snackBar`, that it lasts only until the restart. Fails when the
// file could not be emptied.
QCoro::Task<void> resetApplicationData(ProviderContainer& container, QPointer<SnackBarService> snackBar);

} // namespace wendaro
