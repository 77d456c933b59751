#pragma once

#include "hosting/files/file_host_service.h"
#include "hosting/files/host_folder.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

namespace wendaro {

// The names the platform hides in an open folder. The platform is asked by path, while the
// folder is read through its descriptor: when the path no longer names the folder once the
// answer is in (swapped for a link, moved away, deleted), the answer may be another folder's,
// or a failure to read a folder that is gone, and the folder counts as unavailable
// ("entry-unavailable"). A failure of the query for a folder still in place passes unchanged.
// A folder whose path is longer than one system call takes is asked for by its descriptor.
QCoro::Task<QSet<QString>> hiddenNamesOfHeldFolder(FileHostService service, HostFolder folder);

} // namespace wendaro
