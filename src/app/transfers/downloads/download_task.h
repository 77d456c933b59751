#pragma once

#include "core/async/completion_signal.h"
#include "core/files/cancel_token.h"
#include "core/records/files_api/file_entry_dto.h"
#include "core/records/files_api/file_root_dto.h"

#include <memory>
#include <optional>
#include <QSet>
#include <QString>

namespace wendaro {

// idle is what a screen shows for an entry without a task; a canceled task is removed.
enum class DownloadStatus { idle, queued, downloading, completed, failed };

// Who wants a copy: the person (open, save, download), or a drag that needs real files to
// hand over. Only what the person asked for goes into the history.
enum class DownloadOrigin { person, drag };

// The local path a download ends with, for everyone who waits for it; none when the task
// failed or was canceled.
struct DownloadWaiter {
    CompletionSignal done;
    std::optional<QString> path;

    void complete(std::optional<QString> result)
    {
        if (done.isCompleted()) {
            return;
        }
        path = std::move(result);
        done.complete();
    }
};

// One file being downloaded, or its completed copy.
struct DownloadTask {
    FileRootDto root;
    FileEntryDto entry; // replaced when the user renames the file
    DownloadStatus status = DownloadStatus::queued;
    qint64 receivedBytes = 0; // in the current attempt
    std::optional<qint64> totalBytes;
    std::optional<QString> localPath; // of the completed copy
    std::optional<QString> error; // why it failed, as the person reads it
    CancelTokenPtr cancelToken; // of the running request
    bool canceled = false; // never started again; stops at its next chunk
    bool askedFor = true; // by the person: recorded in the history once complete
    std::shared_ptr<DownloadWaiter> waiter; // made by the first caller that waits

    bool isActive() const
    {
        return status == DownloadStatus::queued || status == DownloadStatus::downloading;
    }
};

// One folder download: its listing and the files it queued.
struct DownloadBatch {
    CancelTokenPtr cancelToken = std::make_shared<CancelToken>();
    QSet<QString> keys;
    bool done = false; // the folder tree has been read completely
};

// Equal root, path, size and modification time: only then is a task the entry's download.
bool isSameEntryVersion(const FileEntryDto& a, const FileEntryDto& b);

} // namespace wendaro
