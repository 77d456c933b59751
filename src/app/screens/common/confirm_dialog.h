#pragma once

#include "core/files/cancel_token.h"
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
// true as a refusal. A question that something else can settle first (an upload that ends
// while "Cancel upload?" is open) closes by itself, without an answer, once `withdrawn` is
// canceled.
QCoro::Task<std::optional<bool>> showConfirmDialog(
    AppNavigator& navigator, QString title, QString message = {}, CancelTokenPtr withdrawn = {});

} // namespace wendaro
