/*
 * Declares the state behind a one-action sheet and the call that opens it. The caller fills
 * ConfirmSheetOptions, whose values become the state's constant properties for the view to read.
 */
#pragma once

#include "screens/common/app_navigator.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// A bottom sheet with one action; the action answers true.
class ConfirmSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through showConfirmSheet")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString actionLabel READ actionLabel CONSTANT)
    Q_PROPERTY(bool error READ error CONSTANT)
public:
    ConfirmSheetState(QString title, QString message, QString actionLabel, bool error);

    const QString& title() const { return m_title; }
    const QString& message() const { return m_message; }
    const QString& actionLabel() const { return m_actionLabel; }
    bool error() const { return m_error; }

    // There is no refusing counterpart: leaving the sheet any other way gives the opener no
    // result.
    Q_INVOKABLE void confirm();

private:
    // Set in the constructor and not changed afterwards, as the CONSTANT properties require, since
    // bindings get no change signal.
    QString m_title;
    QString m_message;
    QString m_actionLabel;
    bool m_error;
};

struct ConfirmSheetOptions {
    QString title;
    QString message;
    QString actionLabel;
    bool error = false;
};

// True, or none when the sheet was closed another way.
QCoro::Task<std::optional<bool>> showConfirmSheet(AppNavigator& navigator, ConfirmSheetOptions options);

} // namespace wendaro
