#pragma once

#include "hosting/files/file_host_service.h"

#include <functional>
#include <QCoro/QCoroTask>

namespace wendaro {

// Keeps a root whose bookmark the shell renewed (or resolved to another place).
using SharedRootStore = std::function<QCoro::Task<void>(SharedRoot)>;

// Opens access to a root's folder through its bookmark: the shell resolves it anew on every
// call (accesses are neither counted nor shared here), a renewed bookmark is stored before
// the folder is used, and the folder must still be a folder (not a link to one). Every
// failure on the way ends an access the shell started and becomes "root-unavailable".
// The release ends the shell's access when one was started; it never fails.
QCoro::Task<RootAccess> openSharedRootAccess(SharedRoot root, SharedRootStore storeRoot);

} // namespace wendaro
