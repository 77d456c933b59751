#pragma once

#include "hosting/files/file_host_service.h"
#include "hosting/files/host_entry.h"

#include <QCoro/QCoroTask>

namespace wendaro {

// Each check throws FileHostError "entry-unavailable".

// No component of the path below the root is a link. A missing component is no failure here.
void rejectSymlinksAlongPath(const QString& rootRealPath, const QString& normalizedPath);

// No component is hidden, unless hidden files are shown. A failure of the shell's answer
// itself passes to the caller unchanged.
QCoro::Task<void> rejectHiddenAlongPath(
    FileHostService service, QString rootRealPath, QString normalizedPath);

// Opens the way to the entry through the folder descriptors (containment in the root holds by
// construction) and tests that it exists with the expected kind.
HostEntry checkEntryTypeAndContainment(
    const QString& rootRealPath, const QString& normalizedPath, ExpectedKind kind);

// All three checks, in that order, for a normalised path.
QCoro::Task<HostEntry> resolveEntry(
    FileHostService service, ExpectedKind kind, QString normalizedPath, QString rootRealPath);

// Normalises the path (empty allowed) and resolves it as a folder.
QCoro::Task<HostFolder> resolveFolder(FileHostService service, QString rootRealPath, QString relativePath);

} // namespace wendaro
