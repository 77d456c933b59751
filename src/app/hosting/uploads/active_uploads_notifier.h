#pragma once

#include "core/providers/notifier.h"
#include "core/providers/provider_container.h"
#include "hosting/uploads/active_upload.h"

#include <functional>
#include <optional>
#include <QMap>

namespace wendaro {

// The incoming uploads in progress, by session id. Only the upload receiver writes it; every
// operation replaces the state only when it changes something, so a progress report for a
// session that is gone notifies nobody.
class ActiveUploadsNotifier : public Notifier<QMap<QString, ActiveUpload>> {
public:
    using FileTransform = std::function<ActiveUploadFile(const ActiveUploadFile&)>;

    void addActiveUpload(
        const QList<ActiveUploadFile>& files, const Device& sender, const QString& sessionId);
    // Adds to an existing session only; a file id already present is replaced in place.
    void addActiveUploadFiles(const QString& sessionId, const QList<ActiveUploadFile>& files);
    void updateActiveUploadFile(const QString& sessionId, const QString& fileId,
        const FileTransform& transform, std::optional<qint64> startedAt = std::nullopt);

    void markUploadReceiving(const QString& fileId, const QString& sessionId, qint64 startedAtMs);
    // The count is limited to 0 .. the declared size.
    void setUploadProgress(const QString& sessionId, const QString& fileId, qint64 receivedBytes);
    void markUploadCompleted(const QString& fileId, const QString& sessionId);
    void markUploadFailed(const QString& fileId, qint64 receivedBytes, const QString& sessionId);

    void removeActiveUpload(const QString& sessionId);
    void clearActiveUploads();
};

inline const Provider<ActiveUploadsNotifier> activeUploadsProvider { "activeUploadsProvider",
    [](ProviderContainer&) { return std::make_shared<ActiveUploadsNotifier>(); } };

} // namespace wendaro
