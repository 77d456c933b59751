#pragma once

#include <functional>
#include <memory>
#include <QList>
#include <QString>
#include <QUrl>

class QMimeData;

namespace wendaro {

// The reader of one dragged item's file URL. The value or the error arrives through the
// callbacks, possibly before request() returns; request() answers false when the item
// cannot give a file URL at all, and may throw.
class DropItemReader {
public:
    virtual ~DropItemReader() = default;
    virtual bool request(std::function<void(QUrl)> onValue, std::function<void(QString error)> onError) = 0;
};

// What a drag carries, as the drop region sees it.
struct DragSession {
    // One per dragged item that carries a file URL, in order; null for an item without a
    // data reader. A drag without any is not a drag of files.
    QList<std::shared_ptr<DropItemReader>> items;
    // Data of this application's own drags (files dragged out of the browser).
    bool carriesLocalData = false;
};

// Marks the drags that this application starts itself, so that its own drop regions
// refuse them.
inline constexpr char kLocalDragMimeType[] = "application/x-wendaro-local-drag";

// The file URLs of desktop drag data ("text/uri-list"), each readable at once; other URLs
// are left out.
DragSession dragSessionFromMimeData(const QMimeData& data);

} // namespace wendaro
