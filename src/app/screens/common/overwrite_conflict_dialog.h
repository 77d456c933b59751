#pragma once

#include "screens/common/app_navigator.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// Asks what to do with uploads whose names are taken: "Yes" replaces the existing files
// (true), "No" keeps both (false), "Cancel" cancels the run (no answer). A tap outside does
// not close it.
class OverwriteConflictDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through showOverwriteConflictDialog")
    Q_PROPERTY(QString names READ names CONSTANT)
    Q_PROPERTY(bool plural READ plural CONSTANT)
public:
    // `names`: the conflicting names, one a line.
    explicit OverwriteConflictDialogState(QString names);

    const QString& names() const { return m_names; }
    bool plural() const { return m_names.contains(QLatin1Char('\n')); }

    Q_INVOKABLE void replace();
    Q_INVOKABLE void keepBoth();
    Q_INVOKABLE void cancel();

private:
    QString m_names;
};

QCoro::Task<std::optional<bool>> showOverwriteConflictDialog(AppNavigator& navigator, QString names);

} // namespace wendaro
