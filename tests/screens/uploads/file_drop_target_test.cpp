/*
 * Sends drag and drop events straight to a drop target and checks which drags it accepts and which
 * files reach the region's handler. The test makes real files on disk, wraps their URLs in a Drag
 * and goes through the refused drags first, then an accepted one. The handler gathers the names in
 * one list shared by all the steps, so a file let through by an earlier step would spoil the final
 * comparison.
 */
#include "screens/uploads/file_drop_target.h"
#include "support/test_env.h"
#include "transfers/uploads/drag_session.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// Creates the folder when needed and writes the file's own name as its content, so no file is
// empty.
QString makeFile(const QString& name)
{
    const QString path = testRoot() + QStringLiteral("/drops/") + name;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(name.toUtf8());
    return path;
}

// Sends the desktop's drag events as the window would.
struct Drag {
    // The events hold only a pointer to this data, so it lives in the struct and outlasts each
    // event sent.
    QMimeData data;
    explicit Drag(const QList<QUrl>& urls, bool local = false)
    {
        data.setUrls(urls);
        if (local)
            data.setData(QString::fromLatin1(kLocalDragMimeType), "1");
    }
    bool enter(QQuickItem& item)
    {
        QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        // sendEvent delivers at once, so the target's answer is in the event when it returns.
        QCoreApplication::sendEvent(&item, &event);
        return event.isAccepted();
    }
    void drop(QQuickItem& item)
    {
        QDropEvent event(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&item, &event);
    }
};

TEST(FileDropTarget, HandsDroppedFilesToItsRegionAndRefusesWhatItCannotTake)
{
    const std::shared_ptr<FileDropRegion> region = makeFileDropRegion();
    QStringList dropped;
    region->setOnDrop([&](QList<UploadSourceFilePtr> files) {
        for (const UploadSourceFilePtr& file : files)
            dropped.append(file->name());
    });
    FileDropTarget target;
    target.setRegion(region.get());
    // The names sort the other way round from the order they are dragged in, so a target that
    // sorted its files would fail the test.
    const QString first = makeFile(QStringLiteral("b-second.txt"));
    const QString second = makeFile(QStringLiteral("a-first.txt"));
    const QString folder = QFileInfo(first).path();

    // A drag this application started itself, and any drag while the region is off.
    Drag own({ QUrl::fromLocalFile(first) }, true);
    EXPECT_FALSE(own.enter(target));
    EXPECT_FALSE(region->hovering());
    region->setEnabled(false);
    Drag whileOff({ QUrl::fromLocalFile(first) });
    EXPECT_FALSE(whileOff.enter(target));
    // Dropped even though the enter was refused: the region must ignore the drop by itself while
    // it is off.
    whileOff.drop(target);
    region->setEnabled(true);

    // Files in their dragged order; the folder is left out.
    Drag files({ QUrl::fromLocalFile(first), QUrl::fromLocalFile(folder), QUrl::fromLocalFile(second) });
    EXPECT_TRUE(files.enter(target));
    EXPECT_TRUE(region->hovering());
    files.drop(target);
    EXPECT_FALSE(region->hovering());
    // The names may reach the handler after drop returns, so the test waits for them.
    ASSERT_TRUE(spinUntil([&] { return !dropped.isEmpty(); }));
    EXPECT_EQ(dropped, (QStringList { "b-second.txt", "a-first.txt" }));
}

} // namespace
} // namespace wendaro
