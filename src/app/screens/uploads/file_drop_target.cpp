/*
 * Translates Qt Quick drag events into calls on a FileDropRegion, which decides whether a drag is
 * welcome. The session is built anew from the mime data of each event, so nothing about the drag
 * is kept here. Without a region, enter and move events are ignored.
 */
#include "screens/uploads/file_drop_target.h"

#include <QMimeData>

namespace wendaro {

FileDropTarget::FileDropTarget(QQuickItem* parent)
    : QQuickItem(parent)
{
    // Qt Quick delivers drag events only to items with this flag.
    setFlag(ItemAcceptsDrops, true);
}

void FileDropTarget::setRegion(QObject* region)
{
    // An object of another type casts to null, which clears the region.
    auto* next = qobject_cast<FileDropRegion*>(region);
    if (next == m_region)
        return;
    m_region = next;
    Q_EMIT regionChanged();
}

void FileDropTarget::dragEnterEvent(QDragEnterEvent* event)
{
    const DragSession session = dragSessionFromMimeData(*event->mimeData());
    // dragOver is asked first; dragEnter is told to the region only once the drag is accepted.
    if (!m_region || !m_region->dragOver(session)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    m_region->dragEnter(session);
}

void FileDropTarget::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_region && m_region->dragOver(dragSessionFromMimeData(*event->mimeData()))) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void FileDropTarget::dragLeaveEvent(QDragLeaveEvent*)
{
    if (m_region)
        m_region->dragLeave();
}

void FileDropTarget::dropEvent(QDropEvent* event)
{
    if (!m_region)
        return;
    const DragSession session = dragSessionFromMimeData(*event->mimeData());
    if (m_region->canAccept(session)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    // The region receives the drop in either case; canAccept decides only whether the event is
    // accepted as a copy.
    m_region->performDrop(session);
}

} // namespace wendaro
