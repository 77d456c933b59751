#pragma once

#include "core/providers/provider_container.h"
#include "core/records/files_api/file_entry_dto.h"
#include "hosting/http/http_request.h"
#include "hosting/http/http_response.h"
#include "hosting/http/rate_limiter.h"
#include "hosting/routes/files_api_services.h"
#include "hosting/uploads/upload_session.h"

#include <functional>
#include <memory>
#include <optional>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

namespace wendaro {

class ActiveUploadsNotifier;
class UploadTempFile;
struct ExpiredUploadFiles;

inline constexpr qint64 kUploadSessionIdleMs = 120'000;
inline constexpr qint64 kCanceledMarkMs = 120'000;
inline constexpr qint64 kUploadProgressIntervalMs = 250;
inline constexpr int kMaxUploadSessionFiles = 1000;

// The three upload routes: prepare declares files and reserves their names, content streams
// one file's bytes into its temporary file and moves it into place, cancel ends a session.
// Sessions live in memory only; every step is mirrored in the incoming-uploads state.
class UploadReceiver {
public:
    // `expireState` is the files API's housekeeping, run at the start of prepare and content.
    UploadReceiver(ProviderContainer& container, FilesApiServices services, RateLimiter& writesLimiter,
        std::function<void()> expireState);
    UploadReceiver(const UploadReceiver&) = delete;
    UploadReceiver& operator=(const UploadReceiver&) = delete;

    QCoro::Task<HttpResponse> handleUploadPrepare(HttpRequest& request);
    QCoro::Task<HttpResponse> handleUploadContent(HttpRequest& request);
    QCoro::Task<HttpResponse> handleUploadCancel(HttpRequest& request);

    // False for an unknown session or one of another pairing. Waits until every file being
    // received has cleaned up after itself. The host's Recent tab gives no pairId.
    QCoro::Task<bool> cancelUploadSession(QString sessionId, std::optional<QString> pairId = std::nullopt);
    QCoro::Task<void> cancelAllUploadSessions();
    // Drops idle sessions (with their temporary files) and expired canceled marks. The
    // temporary files are removed afterwards, one session after another.
    void expireUploadState(qint64 nowMs);
    // Completes once every temporary file of the sessions expired so far has been removed.
    QCoro::Task<void> expiredFilesRemoved();

    // For tests of the bookkeeping.
    qsizetype sessionCount() const { return m_sessions.size(); }
    qsizetype reservedTargetCount() const { return m_reservedTargets.size(); }

private:
    struct PreparedFile {
        QString fileId;
        std::shared_ptr<UploadSessionFile> file;
    };

    ActiveUploadsNotifier& activeUploads();
    QCoro::Task<void> undoPrepared(QList<PreparedFile> prepared);
    QCoro::Task<std::shared_ptr<UploadSessionFile>> prepareFile(const QString& rootId,
        const QString& parentPath, const UploadFileMetadataDto& metadata,
        std::optional<UploadConflictPolicy> policy, bool reserved);
    // `output` holds the temporary file from the moment it is opened, for its removal.
    QCoro::Task<FileEntryDto> receiveUploadBody(HttpRequest& request, std::shared_ptr<UploadSession> session,
        std::shared_ptr<UploadSessionFile> file, std::optional<UploadTempFile>& output);
    void reportProgress(const UploadSession& session, const QString& fileId, UploadSessionFile& file);
    void failUploadFile(
        const std::shared_ptr<UploadSession>& session, const QString& fileId, UploadSessionFile& file);
    void endSessionIfFinished(const std::shared_ptr<UploadSession>& session);
    void releaseReservedTarget(const UploadTarget& target);

    ProviderContainer& m_container;
    FilesApiServices m_services;
    RateLimiter& m_writesLimiter;
    std::function<void()> m_expireState;
    QHash<QString, std::shared_ptr<UploadSession>> m_sessions;
    QHash<QString, CanceledUploadMark> m_canceledMarks;
    QSet<QString> m_reservedTargets;
    // Shared with the clean-up that removes them, which may outlive the receiver.
    std::shared_ptr<ExpiredUploadFiles> m_expiredFiles;
};

// Root id, NUL, parent path, NUL, target name: the key of a name promised to an upload.
QString uploadTargetKey(const QString& rootId, const QString& parentPath, const QString& name);

} // namespace wendaro
