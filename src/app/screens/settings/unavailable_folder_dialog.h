#pragma once

#include "core/settings/shared_root.h"
#include "screens/common/app_navigator.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// A shared folder that cannot be opened: remove it from the list ("remove") or choose its
// folder again ("reselect"); closed otherwise, it answers nothing.
class UnavailableFolderDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through showUnavailableFolderDialog")
    Q_PROPERTY(QString folderName READ folderName CONSTANT)
    Q_PROPERTY(QString folderPath READ folderPath CONSTANT)
public:
    explicit UnavailableFolderDialogState(SharedRoot root);

    const QString& folderName() const { return m_root.displayName; }
    const QString& folderPath() const { return m_root.localPath; }

    Q_INVOKABLE void remove();
    Q_INVOKABLE void reselect();

private:
    SharedRoot m_root;
};

QCoro::Task<std::optional<QString>> showUnavailableFolderDialog(AppNavigator& navigator, SharedRoot root);

} // namespace wendaro
