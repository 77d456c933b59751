#pragma once

#include "core/files/cancel_token.h"
#include "core/files/file_source.h"
#include "core/records/files_api/file_root_dto.h"
#include "transfers/uploads/keep_awake_switch.h"
#include "transfers/uploads/upload_item.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <QList>
#include <QObject>

namespace wendaro {

class JsonValue;

// Where a queue uploads to, fixed when the upload page opens.
struct UploadQueueTarget {
    std::shared_ptr<FileSource> source;
    FileRootDto root;
    QString targetPath; // "" for the root itself
    bool deletesUseTrash = false;
    // Called with each stored file before it shows as uploaded; its failures are ignored.
    std::function<QCoro::Task<void>(FileEntryDto, UploadSourceFilePtr)> onUploaded;
};

// What the queue asks of the page that owns it: its dialogs and messages, and what the page
// knows of its source's failures. The screens implement it; a queue without one answers as
// a closed dialog would and shows nothing.
class UploadQueuePrompts {
public:
    virtual ~UploadQueuePrompts() = default;
    // The overwrite question over the conflicting names: true replaces, false keeps both,
    // none cancels.
    virtual QCoro::Task<std::optional<bool>> askOverwrite(QString names) = 0;
    // A yes/no question; true only for yes. Once `withdrawn` is canceled the question is moot:
    // it closes unanswered, which counts as no.
    virtual QCoro::Task<bool> confirm(QString title, QString message, CancelTokenPtr withdrawn) = 0;
    // The rename prompt: title, the current name and the hint; none when dismissed.
    virtual QCoro::Task<std::optional<QString>> promptText(QString title, QString name, QString hint) = 0;
    // A failed rename or delete: its detail to the log, the person's text to the error snack
    // bar.
    virtual void showError(std::exception_ptr failure) = 0;
    // The retry token with which a local source deletes permanently, when the failure is
    // its own "trash-unavailable"; none otherwise.
    virtual std::optional<QString> localTrashRetryToken(std::exception_ptr failure) const = 0;
    // Whether the failure is a file error of this computer's own source, shown to the user
    // like a host's answer; other failures of a delete reach its caller.
    virtual bool isLocalFileError(std::exception_ptr failure) const = 0;
};

// The queue's keep-awake switch, clocks and platform.
struct UploadQueueOptions {
    KeepAwakeSwitch keepAwake;
    std::function<qint64()> nowMs; // wall clock, for the run's start
    std::function<qint64()> steadyNowUs; // for the progress throttle
    bool desktop = true;
};

// The engine of the upload page: prepares a run of items in one upload session, sends the
// contents through one to four workers with throttled progress, and keeps each item's
// outcome. Made with makeUploadQueue; its operations keep it alive while they run, and
// dispose() ends them when the page is gone.
class UploadQueue : public QObject, public std::enable_shared_from_this<UploadQueue> {
    Q_OBJECT
public:
    UploadQueue(UploadQueueTarget target, std::shared_ptr<UploadQueuePrompts> prompts,
        UploadQueueOptions options, QList<UploadSourceFilePtr> initialFiles);
    ~UploadQueue() override;

    const QList<UploadItemPtr>& items() const { return m_items; }
    const QList<UploadItemPtr>& batch() const { return m_batch; }
    const std::optional<QString>& sessionId() const { return m_sessionId; }
    std::optional<qint64> batchStartMs() const { return m_batchStartMs; }
    bool receiverCanceled() const { return m_receiverCanceled; }
    int busyCount() const { return m_busyCount; }
    int transfersInFlight() const { return int(m_cancelTokens.size()); }
    bool isMounted() const { return m_mounted; }
    bool anyActive() const;
    const UploadQueueTarget& target() const { return m_target; }

    // One run; no items means all items. Without a session the run starts a new one.
    QCoro::Task<void> runUploadBatch(std::optional<QList<UploadItemPtr>> items = std::nullopt,
        std::optional<QString> sessionId = std::nullopt);
    QCoro::Task<void> uploadOneItem(UploadItemPtr item, QString sessionId);
    // The policies the user chose for the conflicting files, or none to cancel the run.
    QCoro::Task<std::optional<QMap<QString, UploadConflictPolicy>>> resolveUploadConflicts(
        QList<UploadItemPtr> items, JsonValue details);
    // Adds files and runs them, in the running session while anything is active.
    QCoro::Task<void> addUploadFiles(QList<UploadSourceFilePtr> files);
    // Both start a new run without a session.
    QCoro::Task<void> retryItem(UploadItemPtr item);
    QCoro::Task<void> retryFailed();
    // Asks "Cancel upload?"; true when the user said yes and everything was cancelled. The
    // question closes unanswered once nothing is active any more.
    QCoro::Task<bool> confirmCancelUploads();
    void cancelAllUploads();
    QCoro::Task<void> deleteUploadedItem(
        UploadItemPtr item, std::optional<QString> permanentRetryToken = std::nullopt);
    QCoro::Task<void> renameUploadedItem(UploadItemPtr item);

    // The page is gone: whatever still sends is cut and shows as canceled, no worker takes a
    // new item, no run starts, and the keep-awake is switched off. The source files are
    // released once no transfer reads them any more.
    void dispose();

Q_SIGNALS:
    // Something shown changed (the page redraws).
    void changed();

private:
    struct RunWorkers;
    class Working;

    void redraw();
    void setBusy(bool starting);
    void markAll(const QList<UploadItemPtr>& items, UploadItemStatus status, std::optional<QString> error);
    QCoro::Task<void> worker(std::shared_ptr<RunWorkers> run);
    void onProgress(const UploadItemPtr& item, qint64 sent);
    void cancelSessionQuietly(const QString& sessionId);
    void releaseFiles();
    qint64 nowMs() const;
    qint64 steadyNowUs() const;

    UploadQueueTarget m_target;
    std::shared_ptr<UploadQueuePrompts> m_prompts;
    UploadQueueOptions m_options;
    QList<UploadItemPtr> m_items;
    QList<UploadItemPtr> m_batch;
    QList<CancelTokenPtr> m_cancelTokens;
    std::optional<QString> m_sessionId;
    std::optional<qint64> m_batchStartMs;
    bool m_receiverCanceled = false;
    int m_busyCount = 0;
    bool m_mounted = true;
    // Raised by every cancel-all: a run that began under an older value stops sending.
    int m_cancelAllCount = 0;
    // Runs and transfers in progress, which may still read a source file.
    int m_working = 0;
    bool m_filesReleased = false;
};

std::shared_ptr<UploadQueue> makeUploadQueue(UploadQueueTarget target,
    std::shared_ptr<UploadQueuePrompts> prompts, UploadQueueOptions options = {},
    QList<UploadSourceFilePtr> initialFiles = {});

} // namespace wendaro
