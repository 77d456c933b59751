#pragma once

#include "core/records/files_api/file_list_dto.h"
#include "hosting/files/file_host_service.h"

#include <chrono>
#include <functional>
#include <QCoro/QCoroTask>

namespace wendaro {

// What bounds one listing, so that one request cannot keep the host busy.
struct ListingLimits {
    int maxEntries = 2000;
    std::chrono::milliseconds timeBudget { 5000 };
};

// The visible entries of one folder of a root, folders first, then by lower-cased name.
// Stops early, with truncated set, after maxEntries entries or once the time budget is used
// up; a cancel check answering true stops it with truncated clear.
QCoro::Task<FileListDto> listDirectory(FileHostService service, QString rootId, QString relativePath,
    std::function<bool()> cancelCheck = {}, ListingLimits limits = {});

// The same listing as the JSON text of its answer, byte for byte fileListJsonText of what
// listDirectory gives, written on the file worker that sorts it, straight from the names.
QCoro::Task<QByteArray> listDirectoryJson(FileHostService service, QString rootId, QString relativePath,
    std::function<bool()> cancelCheck = {}, ListingLimits limits = {});

// Folders before files; within each, by the lower-cased names compared code unit by code unit.
void sortListedEntries(QList<FileEntryDto>& entries);

} // namespace wendaro
