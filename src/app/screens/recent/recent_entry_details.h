#pragma once

#include "core/records/recent_file_entry.h"
#include "screens/common/app_navigator.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// The details sheet of one history entry: where it lies, the device, the time and what was
// done. Its folder row closes the sheet with the wish to open that folder.
class RecentEntryDetailsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through showRecentEntryDetailsSheet")
    Q_PROPERTY(QString fileName READ fileName CONSTANT)
    Q_PROPERTY(QString folderPath READ folderPath CONSTANT)
    Q_PROPERTY(int peerIcon READ peerIcon CONSTANT)
    Q_PROPERTY(QString peerName READ peerName CONSTANT)
    Q_PROPERTY(QString timeText READ timeText CONSTANT)
    Q_PROPERTY(int actionIcon READ actionIcon CONSTANT)
    Q_PROPERTY(bool actionMirrored READ actionMirrored CONSTANT)
    Q_PROPERTY(QString actionLine READ actionLine CONSTANT)
public:
    RecentEntryDetailsState(const RecentFileEntry& entry, QString peerName);

    const QString& fileName() const { return m_entry.fileName; }
    QString folderPath() const;
    int peerIcon() const;
    const QString& peerName() const { return m_peerName; }
    QString timeText() const;
    int actionIcon() const;
    bool actionMirrored() const { return m_entry.action == RecentFileAction::openLocal; }
    // The action's label, "×" and the count above one, and the size when known.
    QString actionLine() const;

    Q_INVOKABLE void openFolder();

private:
    RecentFileEntry m_entry;
    QString m_peerName;
};

// True when the sheet was closed by its folder row; false for any other way.
QCoro::Task<bool> showRecentEntryDetailsSheet(
    AppNavigator& navigator, RecentFileEntry entry, QString peerName);

} // namespace wendaro
