#pragma once

#include "core/async/completion_signal.h"
#include "core/records/device.h"
#include "core/records/favorite_device.h"
#include "core/records/files_api/upload_file_metadata_dto.h"
#include "hosting/files/upload_target.h"
#include "hosting/http/http_request_body.h"

#include <map>
#include <memory>
#include <optional>
#include <QString>

namespace wendaro {

// One announced file of an upload session. Shared between the session and the content
// request receiving it, which keeps it after a failure has taken it out of the session.
struct UploadSessionFile {
    UploadFileMetadataDto metadata;
    UploadTarget target;
    std::optional<QString> token; // cleared for good when the content request starts
    bool completed = false;
    bool receiving = false;
    bool canceled = false;
    qint64 receivedBytes = 0;
    std::optional<qint64> lastProgressAtMs;
    // The body being received, so that a cancel can end a pending read.
    HttpRequestBody* bodyReader = nullptr;
    // Completed when the content request has cleaned up, whatever its outcome.
    std::optional<CompletionSignal> done;
};

// The files one paired device uploads into one folder, in memory only.
struct UploadSession {
    QString sessionId;
    QString pairId;
    FavoriteDevice device;
    Device sender; // for the incoming-uploads state
    QString rootId;
    QString parentPath;
    std::map<QString, std::shared_ptr<UploadSessionFile>> files;
    qint64 lastActivityMs = 0;
    std::optional<qint64> receiveStartedAtMs;
    bool canceled = false;

    bool isReceiving() const
    {
        for (const auto& [id, file] : files) {
            if (file->receiving) {
                return true;
            }
        }
        return false;
    }

    bool allCompleted() const
    {
        for (const auto& [id, file] : files) {
            if (!file->completed) {
                return false;
            }
        }
        return true;
    }
};

// A canceled session id keeps answering "canceled" to its own pairing for a while.
struct CanceledUploadMark {
    QString pairId;
    qint64 expiresAtMs = 0;
};

// Ends a reception because its session or file was canceled.
struct UploadCanceledSignal { };

} // namespace wendaro
