#pragma once

#include "core/enums/upload_conflict_policy.h"
#include "hosting/files/file_host_service.h"
#include "hosting/files/host_folder.h"

#include <optional>
#include <QCoro/QCoroTask>

namespace wendaro {

// Where one announced upload goes: its final name in its folder and the hidden temporary
// file beside it that receives the bytes.
struct UploadTarget {
    QString rootId;
    QString parentPath; // normalised
    QString targetName;
    QString tempPath; // full path of the temporary file
    qint64 expectedSize = 0;
    bool replaceExisting = false; // a file was there at preparation and the sender chose to replace it

    bool operator==(const UploadTarget&) const = default;
};

// Checks the name in the folder, applies the sender's conflict decision and creates the empty
// temporary file exclusively. Callers run it under the folder's chain.
QCoro::Task<UploadTarget> prepareUploadTarget(FileHostService service, QString rootId, QString parentPath,
    QString name, std::optional<UploadConflictPolicy> policy, qint64 declaredSize);

// The first of "stem (2).ext" … "stem (9999).ext" at which nothing exists; else "name-conflict".
QString keepBothName(const HostFolder& folder, const QString& name);

} // namespace wendaro
