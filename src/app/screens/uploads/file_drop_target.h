#pragma once

#include "transfers/uploads/file_drop_region.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// Hands the desktop's drag events over an area of a view to a drop region; it draws
// nothing and lets every pointer event through.
class FileDropTarget : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* region READ region WRITE setRegion NOTIFY regionChanged)
public:
    explicit FileDropTarget(QQuickItem* parent = nullptr);

    QObject* region() const { return m_region; }
    void setRegion(QObject* region);

Q_SIGNALS:
    void regionChanged();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QPointer<FileDropRegion> m_region;
};

} // namespace wendaro
