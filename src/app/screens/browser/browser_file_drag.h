#pragma once

#include "core/files/file_source.h"
#include "screens/browser/file_browser_actions_host.h"
#include "transfers/downloads/download_manager.h"

#include <functional>
#include <memory>
#include <optional>
#include <QCoro/QCoroTask>
#include <QList>
#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

namespace wendaro {

// A file of this computer's own roots handed to a drag: its path, valid until release() is
// called, which ends the access to its root.
struct HeldDragFile {
    QString path;
    std::function<void()> release;
};

// Throws when the file cannot be reached.
using LocalDragFileHolder = std::function<QCoro::Task<HeldDragFile>(FileRootDto, FileEntryDto)>;

// Runs the platform's drag with this data (the files' URLs, marked as this application's
// own drag) and completes once the drop has ended.
using FileDragStarter
    = std::function<QCoro::Task<void>(std::unique_ptr<QMimeData> data, QObject* dragSource)>;

// What a drag out of the browser carries: the files' URLs, and the mark by which this
// application's own drop regions refuse it, so that a file dragged back in is not uploaded.
std::unique_ptr<QMimeData> fileDragMimeData(const QList<QUrl>& urls);

struct BrowserFileDragDeps {
    std::shared_ptr<FileSource> source;
    DownloadManager* downloads = nullptr;
    // Local sources only; without it their files cannot be dragged.
    LocalDragFileHolder holdLocalFile;
    // The default runs a copy drag of the data.
    FileDragStarter startDrag;
};

// Dragging files out of the browser. Drop targets here take real files, so a file of a
// paired host is first fetched into the page's download session (a copy already there is
// used as it is) and the drag starts once every file is on disk; files of this computer
// are handed over in place while their root stays open. In selection mode the drag takes
// every selected file; folders are never dragged.
class BrowserFileDrag : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the file browser page")
    Q_PROPERTY(bool preparing READ preparing NOTIFY changed)
    Q_PROPERTY(bool dragging READ dragging NOTIFY changed)
    // Whether the page's files can be dragged at all: this computer's need a way to hold them.
    Q_PROPERTY(bool available READ available CONSTANT)
public:
    BrowserFileDrag(BrowserFileDragDeps deps, FileBrowserActionsHost& host, QObject* parent = nullptr);
    ~BrowserFileDrag() override;

    bool preparing() const { return m_preparing; }
    bool dragging() const { return m_dragging; }
    bool available() const;

    // Whether the entry's tile starts a drag at all.
    Q_INVOKABLE bool canDrag(const QString& key) const;
    // The pointer began dragging the entry's tile; `dragSource` is the tile.
    Q_INVOKABLE void beginDrag(const QString& key, QObject* dragSource = nullptr);
    // The pointer was let go before the files were ready: nothing is dragged.
    Q_INVOKABLE void cancelDrag();

    // The dragged entry first, then the other selected files; none when the dragged file
    // itself could not be made ready or the drag was canceled meanwhile.
    QCoro::Task<std::optional<QList<QUrl>>> prepareDrag(FileEntryDto dragged);
    // Prepares, then runs the drag; the files of this computer are let go when it ends.
    QCoro::Task<void> runDrag(FileEntryDto dragged, QObject* dragSource);

Q_SIGNALS:
    void changed();

private:
    struct Preparation;

    QCoro::Task<std::optional<QUrl>> prepareOne(FileEntryDto entry, std::shared_ptr<Preparation> preparation);
    void abandon(Preparation& preparation);
    void releaseHeld();
    void setPreparing(bool preparing);
    void setDragging(bool dragging);

    BrowserFileDragDeps m_deps;
    FileBrowserActionsHost& m_host;
    QPointer<DownloadManager> m_downloads;
    std::shared_ptr<Preparation> m_current;
    QList<std::function<void()>> m_releases;
    bool m_preparing = false;
    bool m_dragging = false;
};

// Holds a file of this computer's shared roots for a drag through the roots' access.
class ProviderContainer;
LocalDragFileHolder sharedRootsDragFileHolder(ProviderContainer& container);

} // namespace wendaro
