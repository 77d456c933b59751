#pragma once

#include "screens/common/app_navigator.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// A yes/no question: "Cancel" answers false, OK answers true.
class ConfirmDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through showConfirmDialog")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
public:
    ConfirmDialogState(QString title, QString message);

    const QString& title() const { return m_title; }
    // Empty when the dialog has no message.
    const QString& message() const { return m_message; }

    Q_INVOKABLE void answer(bool confirmed);

private:
    QString m_title;
    QString m_message;
};

// True, false, or none when the dialog was closed another way; callers take anything but
// true as a refusal.
QCoro::Task<std::optional<bool>> showConfirmDialog(
    AppNavigator& navigator, QString title, QString message = {});

} // namespace wendaro
