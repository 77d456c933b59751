#pragma once

#include "hosting/files/file_host_service.h"

#include <chrono>
#include <QCoro/QCoroTask>

namespace wendaro {

// Deletes, in every shared root and all its sub-folders, the temporary upload files last
// modified more than 24 hours ago; replace backups stay. A failure ends the purge of that
// root only; the purge itself never fails.
QCoro::Task<void> purgeStaleTempUploads(FileHostService service);

inline constexpr std::chrono::hours kStaleUploadAge { 24 };

} // namespace wendaro
