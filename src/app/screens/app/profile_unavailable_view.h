#pragma once

#include "core/persistence/profile_lock.h"
#include "screens/app/shell_host.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// What a start that cannot have its profile tells the person: whether a running program holds
// the profile or the lock cannot be made, and the lock file, until they quit.
class ProfileUnavailableState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Shown by a start that cannot have its profile")
    Q_PROPERTY(bool held READ held CONSTANT)
    Q_PROPERTY(QString lockFile READ lockFile CONSTANT)
public:
    ProfileUnavailableState(bool held, QString lockFile, QObject* parent = nullptr);

    bool held() const { return m_held; }
    const QString& lockFile() const { return m_lockFile; }

    Q_INVOKABLE void quit();

Q_SIGNALS:
    void quitRequested();

private:
    bool m_held;
    QString m_lockFile;
};

// Shows in the shell's window, in the stored language and theme (read without writing
// anything), that this start cannot have its profile and why, naming the lock file; completes
// once the person quits it by its button, Escape or closing the window.
QCoro::Task<void> showProfileUnavailable(ShellHost host, ProfileLockError failure);

} // namespace wendaro
