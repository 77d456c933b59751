#pragma once

#include "core/records/favorite_device.h"
#include "screens/common/app_navigator.h"

#include <optional>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// Edits what this device keeps about one paired device on a copy: the shown name, the rights
// it grants and whether it is hidden. Saving answers the edited copy, anything else nothing.
class PairedDeviceDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through showPairedDeviceDialog")
    Q_PROPERTY(QString shownName READ shownName NOTIFY changed)
    Q_PROPERTY(QString nameField READ nameField WRITE setNameField NOTIFY changed)
    Q_PROPERTY(bool editingName READ editingName NOTIFY changed)
    Q_PROPERTY(bool writeRight READ writeRight NOTIFY changed)
    Q_PROPERTY(bool hideChoice READ hideChoice WRITE setHideChoice NOTIFY changed)
    Q_PROPERTY(bool canHost READ canHost CONSTANT)
    Q_PROPERTY(QString readOnlyLabel READ readOnlyLabel CONSTANT)
    Q_PROPERTY(QString readWriteLabel READ readWriteLabel CONSTANT)
    Q_PROPERTY(QString unavailableNote READ unavailableNote CONSTANT)
public:
    // `platformName` names this system in the note shown where it cannot grant rights.
    PairedDeviceDialogState(FavoriteDevice device, bool canHost, QString platformName);

    const QString& shownName() const { return m_shownName; }
    const QString& nameField() const { return m_nameField; }
    void setNameField(const QString& text);
    bool editingName() const { return m_editingName; }
    bool readRight() const { return m_readRight; }
    bool writeRight() const { return m_writeRight; }
    bool hideChoice() const { return m_hideChoice; }
    void setHideChoice(bool hide);
    bool canHost() const { return m_canHost; }
    QString readOnlyLabel() const;
    QString readWriteLabel() const;
    // Empty where the rights can be chosen.
    QString unavailableNote() const;

    Q_INVOKABLE void startEditingName();
    Q_INVOKABLE void finishEditingName();
    Q_INVOKABLE void chooseWrite(bool allowWrite);
    // The copy the save button answers with; finishes a name edit first.
    FavoriteDevice edited();
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();

private:
    FavoriteDevice m_device;
    bool m_canHost;
    QString m_platformName;
    bool m_readRight;
    bool m_writeRight;
    bool m_hideChoice;
    bool m_hasEditedName;
    QString m_shownName;
    QString m_nameField;
    bool m_editingName = false;
};

// The dialog for that device, on this system; the edited copy, or none when it was cancelled
// or dismissed.
QCoro::Task<std::optional<FavoriteDevice>> showPairedDeviceDialog(
    AppNavigator& navigator, FavoriteDevice device);

// This system's name as the pages print it.
QString thisPlatformName();

} // namespace wendaro
