#pragma once

#include "transfers/uploads/drag_session.h"
#include "transfers/uploads/drop_timers.h"
#include "transfers/uploads/upload_source_file.h"

#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <QObject>

namespace wendaro {

// Makes a page a target for files dragged in from other programs: accepts drags with file
// URLs that did not start here, reads every item's URL (giving up on one after 10 s), keeps
// the regular files and hands them over once per drop, in the dragged order. Made with
// makeFileDropRegion; a drop in progress keeps it alive, and dispose() tells it that the
// owner is gone.
class FileDropRegion : public QObject, public std::enable_shared_from_this<FileDropRegion> {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool hovering READ hovering NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString overlayText READ overlayText WRITE setOverlayText NOTIFY stateChanged)
public:
    static constexpr int kReadTimeoutMs = 10'000;
    using DropHandler = std::function<void(QList<UploadSourceFilePtr>)>;

    explicit FileDropRegion(std::shared_ptr<DropTimers> timers = eventLoopDropTimers());

    bool enabled() const { return m_enabled; }
    // Disabling clears a hover.
    void setEnabled(bool enabled);
    bool hovering() const { return m_hovering; }
    bool busy() const { return m_busy; }
    QString overlayText() const { return m_overlayText; }
    void setOverlayText(const QString& text);
    // Called with a non-empty list at most once per drop.
    void setOnDrop(DropHandler onDrop) { m_onDrop = std::move(onDrop); }

    bool canAccept(const DragSession& session) const;
    // True when a drop would copy.
    bool dragOver(const DragSession& session) const { return canAccept(session); }
    void dragEnter(const DragSession& session);
    void dragLeave();
    // Answers at once; the items are read in the background.
    void performDrop(const DragSession& session);

    void dispose() { m_mounted = false; }

Q_SIGNALS:
    void stateChanged();
    // Every file of a drop was processed (handed over, released or none found).
    void dropProcessed();

private:
    struct Drop;

    void setHovering(bool hovering);
    void settle(const std::shared_ptr<Drop>& drop, int index, std::optional<QUrl> url);
    void complete(const std::shared_ptr<Drop>& drop);
    QCoro::Task<void> processDroppedUris(QList<QUrl> urls, DropHandler onDrop);

    std::shared_ptr<DropTimers> m_timers;
    DropHandler m_onDrop;
    QString m_overlayText;
    bool m_enabled = true;
    bool m_hovering = false;
    bool m_busy = false;
    bool m_mounted = true;
};

std::shared_ptr<FileDropRegion> makeFileDropRegion(
    std::shared_ptr<DropTimers> timers = eventLoopDropTimers());

} // namespace wendaro
