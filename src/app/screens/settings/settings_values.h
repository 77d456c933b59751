#pragma once

#include "core/providers/provider_container.h"
#include "core/settings/settings_notifier.h"
#include "screens/common/snack_bar_service.h"

#include <functional>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// The settings of the settings page, each as one property of its own type that the page's
// rows bind to. A property reads the current SettingsState of settingsProvider; assigning it
// stores the value through SettingsNotifier, whose settings table holds the key and the
// setting's rule (a port outside 1..65535 is stored as 41288), and the property's own signal
// fires once the stored value differs. A write that fails is shown as an error and leaves
// the value as it was.
//
// The port, for one: the page's row shows `values.port`; the port dialog stores a new one
// through SettingsNotifier::setPort, then SettingsPageState::applyServerSettings restarts the
// server on it (ServerNotifier::restartServerWith) and stores the port the server took.
class SettingsValues : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings page")
    Q_PROPERTY(QString deviceName READ deviceName WRITE setDeviceName NOTIFY deviceNameChanged)
    Q_PROPERTY(int port READ port WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(bool hideUnpaired READ hideUnpaired WRITE setHideUnpaired NOTIFY hideUnpairedChanged)
    Q_PROPERTY(bool blockUnpaired READ blockUnpaired WRITE setBlockUnpaired NOTIFY blockUnpairedChanged)
    Q_PROPERTY(bool saveHistory READ saveHistory WRITE setSaveHistory NOTIFY saveHistoryChanged)
    Q_PROPERTY(qint64 historyDepth READ historyDepth WRITE setHistoryDepth NOTIFY historyDepthChanged)
    Q_PROPERTY(bool openFilesWithSingleClick READ openFilesWithSingleClick WRITE setOpenFilesWithSingleClick
            NOTIFY openFilesWithSingleClickChanged)
    Q_PROPERTY(bool confirmFileBrowserClose READ confirmFileBrowserClose WRITE setConfirmFileBrowserClose
            NOTIFY confirmFileBrowserCloseChanged)
    Q_PROPERTY(bool defaultAllowWrite READ defaultAllowWrite WRITE setDefaultAllowWrite NOTIFY
            defaultAllowWriteChanged)
    Q_PROPERTY(bool useTrashForDeletes READ useTrashForDeletes WRITE setUseTrashForDeletes NOTIFY
            useTrashForDeletesChanged)
    Q_PROPERTY(
        bool showHiddenFiles READ showHiddenFiles WRITE setShowHiddenFiles NOTIFY showHiddenFilesChanged)
    // Stored, then registered with the desktop's start at login (see changeAutostart).
    Q_PROPERTY(bool autostart READ autostart WRITE setAutostart NOTIFY autostartChanged)
    // Without a tray the window cannot be kept in the background: off, and not changed.
    Q_PROPERTY(bool closeToTray READ closeToTray WRITE setCloseToTray NOTIFY closeToTrayChanged)
public:
    struct Services {
        ProviderContainer* container = nullptr;
        // Where a failed write, and a start at login that could not be changed, are told.
        SnackBarService* snackBar = nullptr;
        // Registers or removes start at login; false when that failed.
        std::function<bool(bool)> applyAutoStart;
    };

    explicit SettingsValues(Services services, QObject* parent = nullptr);

    QString deviceName() const { return state().deviceName; }
    int port() const { return state().port; }
    bool hideUnpaired() const { return state().hideUnpaired; }
    bool blockUnpaired() const { return state().blockUnpaired; }
    bool saveHistory() const { return state().saveHistory; }
    qint64 historyDepth() const { return state().historyDepth; }
    bool openFilesWithSingleClick() const { return state().openFilesWithSingleClick; }
    bool confirmFileBrowserClose() const { return state().confirmFileBrowserClose; }
    bool defaultAllowWrite() const { return state().defaultAllowWrite; }
    bool useTrashForDeletes() const { return state().useTrashForDeletes; }
    bool showHiddenFiles() const { return state().showHiddenFiles; }
    bool autostart() const { return state().autostart; }
    bool closeToTray() const { return state().closeToTray; }

    void setDeviceName(const QString& name) { store(&SettingsNotifier::setDeviceName, name); }
    void setPort(int port) { store(&SettingsNotifier::setPort, port); }
    void setHideUnpaired(bool on) { store(&SettingsNotifier::setHideUnpaired, on); }
    void setBlockUnpaired(bool on) { store(&SettingsNotifier::setBlockUnpaired, on); }
    void setSaveHistory(bool on) { store(&SettingsNotifier::setSaveHistory, on); }
    void setHistoryDepth(qint64 depth) { store(&SettingsNotifier::setHistoryDepth, depth); }
    void setOpenFilesWithSingleClick(bool on) { store(&SettingsNotifier::setOpenFilesWithSingleClick, on); }
    void setConfirmFileBrowserClose(bool on) { store(&SettingsNotifier::setConfirmFileBrowserClose, on); }
    void setDefaultAllowWrite(bool on) { store(&SettingsNotifier::setDefaultAllowWrite, on); }
    void setUseTrashForDeletes(bool on) { store(&SettingsNotifier::setUseTrashForDeletes, on); }
    void setShowHiddenFiles(bool on) { store(&SettingsNotifier::setShowHiddenFiles, on); }
    void setAutostart(bool enable);
    void setCloseToTray(bool on);

    // Stores the choice, then registers it; when the desktop refuses, says so and keeps the
    // chosen value: the entry is tried again at the next start.
    QCoro::Task<void> changeAutostart(bool enable);

Q_SIGNALS:
    void deviceNameChanged();
    void portChanged();
    void hideUnpairedChanged();
    void blockUnpairedChanged();
    void saveHistoryChanged();
    void historyDepthChanged();
    void openFilesWithSingleClickChanged();
    void confirmFileBrowserCloseChanged();
    void defaultAllowWriteChanged();
    void useTrashForDeletesChanged();
    void showHiddenFilesChanged();
    void autostartChanged();
    void closeToTrayChanged();

private:
    const SettingsState& state() const;
    SettingsNotifier& notifier() const;
    template <class T> void notifyOnChange(T SettingsState::*field, void (SettingsValues::*changed)());
    template <class T> void store(QCoro::Task<void> (SettingsNotifier::*setter)(const T&), T value)
    {
        launch((notifier().*setter)(value), QStringLiteral("Storing a setting"));
    }
    void launch(QCoro::Task<void> task, const QString& action);
    // Waits for the write; true when it was stored.
    QCoro::Task<bool> reportFailure(QCoro::Task<void> write);
    void showError(const QString& message);

    Services m_services;
    QPointer<SnackBarService> m_snackBar;
};

} // namespace wendaro
