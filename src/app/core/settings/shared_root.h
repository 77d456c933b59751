#pragma once

#include "core/records/record.h"

#include <optional>
#include <QDateTime>
#include <QList>
#include <QString>

namespace wendaro {

// A folder of this computer that the user shares.
struct SharedRoot {
    WENDARO_RECORD(SharedRoot)
    QString id; // unique among the roots; never changes
    QString displayName;
    QString localPath;
    QDateTime createdAt;
    std::optional<QString> macBookmark; // security-scoped bookmark as Base64 text

    static auto fields()
    {
        return std::tuple { field("id", &SharedRoot::id), field("displayName", &SharedRoot::displayName),
            field("localPath", &SharedRoot::localPath), field("createdAt", &SharedRoot::createdAt),
            optionalField("macBookmark", &SharedRoot::macBookmark) };
    }

    // Printed by itself: "Photos(localPath: /home/a/Photos, createdAt: 2025-03-01 09:30:00.000Z)".
    // Inside another record it takes the standard form.
    QString textForm() const
    {
        return displayName + QStringLiteral("(localPath: ") + localPath + QStringLiteral(", createdAt: ")
            + dateTimeToText(createdAt) + QLatin1Char(')');
    }
};

// The displayName of the root with that id, or "Shared folder" when none has it.
QString rootDisplayName(const QList<SharedRoot>& roots, const QString& rootId);

} // namespace wendaro
