#pragma once

#include "screens/common/app_navigator.h"
#include "transfers/uploads/upload_pickers.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

namespace wendaro {

// The desktop dialog for several files of any type, as a route of its own; it answers the
// chosen local paths, or nothing when cancelled.
class UploadFileDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through FileDialogPicker")
    Q_PROPERTY(QString title READ title CONSTANT)
public:
    UploadFileDialogState() = default;

    QString title() const;

    Q_INVOKABLE void choose(const QList<QUrl>& files);
    Q_INVOKABLE void cancel();
};

// pickLocalFiles through the toolkit's file dialog shown by the navigator.
class FileDialogPicker : public LocalFilesPicker {
public:
    explicit FileDialogPicker(AppNavigator& navigator);

    QCoro::Task<QList<PickedFilePtr>> pickLocalFiles() override;

private:
    QPointer<AppNavigator> m_navigator;
};

} // namespace wendaro
