#include "transfers/uploads/drag_session.h"

#include <QMimeData>

namespace wendaro {
namespace {

class ReadyUrlReader : public DropItemReader {
public:
    explicit ReadyUrlReader(QUrl url)
        : m_url(std::move(url))
    {
    }
    bool request(std::function<void(QUrl)> onValue, std::function<void(QString)>) override
    {
        if (!m_url.isLocalFile())
            return false;
        onValue(m_url);
        return true;
    }

private:
    QUrl m_url;
};

} // namespace

DragSession dragSessionFromMimeData(const QMimeData& data)
{
    DragSession session;
    session.carriesLocalData = data.hasFormat(QString::fromLatin1(kLocalDragMimeType));
    // Links to web pages and other URLs that are no files are not part of the drop.
    for (const QUrl& url : data.urls())
        if (url.isLocalFile())
            session.items.append(std::make_shared<ReadyUrlReader>(url));
    return session;
}

} // namespace wendaro
