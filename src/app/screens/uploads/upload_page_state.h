#pragma once

#include "screens/uploads/transfer_progress_card.h"
#include "screens/uploads/upload_item_list_model.h"
#include "screens/uploads/upload_page_services.h"
#include "transfers/uploads/file_drop_region.h"
#include "transfers/uploads/keep_awake_switch.h"
#include "transfers/uploads/upload_queue.h"

#include <memory>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// The page on which files are uploaded into one folder: it starts sending the files it was
// opened with after its first frame, shows each with its progress and outcome, takes more
// files (picked or dropped), retries, cancels, renames and deletes what was uploaded, and
// closes only through closeUploadPage, with the entries that were uploaded.
class UploadPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through openUploadPage")
    Q_PROPERTY(wendaro::UploadItemListModel* items READ items CONSTANT)
    Q_PROPERTY(wendaro::TransferProgressCardState* progressCard READ progressCard CONSTANT)
    Q_PROPERTY(QObject* dropRegion READ dropRegionObject CONSTANT)
    Q_PROPERTY(QString sourceName READ sourceName CONSTANT)
    // The root's name, then each folder of the target path.
    Q_PROPERTY(QStringList targetSegments READ targetSegments CONSTANT)
    Q_PROPERTY(bool desktop READ desktop CONSTANT)
    Q_PROPERTY(bool firstFrameDone READ firstFrameDone NOTIFY changed)
    Q_PROPERTY(bool anyActive READ anyActive NOTIFY changed)
    Q_PROPERTY(bool closing READ closing NOTIFY changed)
    Q_PROPERTY(bool addFilesEnabled READ addFilesEnabled NOTIFY changed)
    Q_PROPERTY(bool dropEnabled READ dropEnabled NOTIFY changed)
    Q_PROPERTY(bool progressCardShown READ progressCardShown NOTIFY changed)
    Q_PROPERTY(bool retryFailedShown READ retryFailedShown NOTIFY changed)
    Q_PROPERTY(BottomAction bottomAction READ bottomAction NOTIFY changed)
    Q_PROPERTY(bool gridView READ gridView NOTIFY gridViewChanged)
public:
    enum class BottomAction { cancel, done, close };
    Q_ENUM(BottomAction)

    UploadPageState(UploadPageServices services, UploadQueueTarget target,
        QList<UploadSourceFilePtr> initialFiles, QObject* parent = nullptr);
    ~UploadPageState() override;

    UploadItemListModel* items() const { return m_model; }
    TransferProgressCardState* progressCard() const { return m_card; }
    FileDropRegion& dropRegion() const { return *m_dropRegion; }
    QObject* dropRegionObject() const { return m_dropRegion.get(); }
    UploadQueue& queue() const { return *m_queue; }
    QString sourceName() const;
    QStringList targetSegments() const;
    bool desktop() const { return m_services.desktop; }

    bool firstFrameDone() const { return m_firstFrameDone; }
    bool anyActive() const { return m_queue->anyActive(); }
    bool closing() const { return m_closing; }
    bool addFilesEnabled() const;
    bool dropEnabled() const;
    bool progressCardShown() const { return m_firstFrameDone && anyActive(); }
    bool retryFailedShown() const;
    BottomAction bottomAction() const;
    bool gridView() const { return m_gridView; }

    // The entries of the uploaded items, in item order: what the page closes with.
    QList<FileEntryDto> uploadedEntries() const;

    // The view calls this once its first frame is on screen: the initial files start then.
    Q_INVOKABLE void firstFrameShown();
    // The back button, the back key and the bottom button when it reads "Done" or "Close".
    Q_INVOKABLE void close();
    Q_INVOKABLE void pressBottomAction();
    Q_INVOKABLE void addFiles();
    Q_INVOKABLE void cancelUploads();
    Q_INVOKABLE void retryFailed();
    Q_INVOKABLE void retryItem(int row);
    Q_INVOKABLE void renameItem(int row);
    Q_INVOKABLE void deleteItem(int row);
    Q_INVOKABLE void toggleView();

    QCoro::Task<void> closeUploadPage();
    // Files from the desktop dialog join the upload; nothing when none were chosen.
    QCoro::Task<void> addPickedFiles();
    void handleDroppedFiles(QList<UploadSourceFilePtr> files);

Q_SIGNALS:
    void changed();
    void gridViewChanged();

protected:
    bool event(QEvent* event) override;

private:
    void launch(QCoro::Task<void> task, const QString& action);
    UploadQueueOptions queueOptions() const;
    void refresh();
    void dispose();
    bool shown() const;
    qint64 nowMs() const;

    UploadPageServices m_services;
    UploadQueueTarget m_target;
    // The page's own hold on keeping the computer awake, which its upload runs switch; the
    // holds of downloads and of other pages are theirs.
    KeepAwakeSwitch m_keepAwake;
    std::shared_ptr<UploadQueue> m_queue;
    std::shared_ptr<FileDropRegion> m_dropRegion;
    UploadItemListModel* m_model = nullptr;
    TransferProgressCardState* m_card = nullptr;
    bool m_firstFrameDone = false;
    bool m_closing = false;
    bool m_gridView = false;
    bool m_disposed = false;
};

} // namespace wendaro
