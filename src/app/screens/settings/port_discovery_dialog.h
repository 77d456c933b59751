#pragma once

#include "core/settings/settings_notifier.h"
#include "core/settings/settings_state.h"
#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"

#include <optional>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// What the port and discovery fields hold once read: the values to store.
struct PortDiscoveryChoice {
    int port = 41288;
    QString multicastGroup;
    std::optional<int> multicastPort;
    bool multicastScan = true;
    bool mdnsScan = true;
    bool fullNetScan = true;
    // None when the range field is empty.
    std::optional<QString> scanIpRange;
};

struct PortDiscoveryFields {
    QString port;
    QString multicastGroup;
    QString scanRange;
    bool multicastScan = true;
    bool mdnsScan = true;
    bool fullNetScan = true;
};

// The fields as the dialog opens over these settings: the group with ":" and its port when
// one is stored, an empty range when none is.
PortDiscoveryFields portDiscoveryFieldsOf(const SettingsState& settings);

// Why the fields give no values to store.
enum class PortDiscoveryRefusal { none, invalidPort, invalidIpRange };

struct PortDiscoveryReading {
    std::optional<PortDiscoveryChoice> choice;
    PortDiscoveryRefusal refusal = PortDiscoveryRefusal::none;
};

// An empty port field reads as 41288, but a port typed outside 1..65535 is refused (the
// setting would store 41288 in its place without a word); a multicast port that is none
// reads as no port; a range that is not empty must be a valid address range.
PortDiscoveryReading readPortDiscoveryFields(const PortDiscoveryFields& fields);

// The settings OK stores: those whose field or switch the person changed from what the
// dialog opened with (the group field holds the group and the multicast port); every other
// setting is left as it stands then, changed elsewhere in the meantime or not.
struct PortDiscoveryChanges {
    std::optional<int> port;
    std::optional<QString> multicastGroup;
    std::optional<std::optional<int>> multicastPort;
    std::optional<bool> multicastScan;
    std::optional<bool> mdnsScan;
    std::optional<bool> fullNetScan;
    std::optional<std::optional<QString>> scanIpRange;

    bool operator==(const PortDiscoveryChanges&) const = default;
};

PortDiscoveryChanges portDiscoveryChanges(
    const SettingsState& opened, const PortDiscoveryFields& fields, const PortDiscoveryChoice& choice);

// The port and the three discovery methods with their parameters. Nothing is stored before
// OK; OK stores what the person changed and closes with the port, an invalid port or range
// keeps it open.
class PortDiscoveryDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the settings page")
    Q_PROPERTY(QString portText READ portText WRITE setPortText NOTIFY changed)
    Q_PROPERTY(QString multicastGroupText READ multicastGroupText WRITE setMulticastGroupText NOTIFY changed)
    Q_PROPERTY(QString scanRangeText READ scanRangeText WRITE setScanRangeText NOTIFY changed)
    Q_PROPERTY(bool multicastScan READ multicastScan WRITE setMulticastScan NOTIFY changed)
    Q_PROPERTY(bool mdnsScan READ mdnsScan WRITE setMdnsScan NOTIFY changed)
    Q_PROPERTY(bool fullNetScan READ fullNetScan WRITE setFullNetScan NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
public:
    PortDiscoveryDialogState(
        SettingsNotifier& settings, SnackBarService* snackBar, QObject* parent = nullptr);

    const QString& portText() const { return m_fields.port; }
    const QString& multicastGroupText() const { return m_fields.multicastGroup; }
    const QString& scanRangeText() const { return m_fields.scanRange; }
    bool multicastScan() const { return m_fields.multicastScan; }
    bool mdnsScan() const { return m_fields.mdnsScan; }
    bool fullNetScan() const { return m_fields.fullNetScan; }
    bool busy() const { return m_busy; }

    // Digits only: any other text leaves the field as it was.
    void setPortText(const QString& text);
    void setMulticastGroupText(const QString& text);
    void setScanRangeText(const QString& text);
    void setMulticastScan(bool on);
    void setMdnsScan(bool on);
    void setFullNetScan(bool on);

    // OK and Enter in any field.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void cancel();
    QCoro::Task<void> applyPortDiscovery();

Q_SIGNALS:
    void changed();

private:
    void setBusy(bool busy);

    SettingsNotifier& m_settings;
    QPointer<SnackBarService> m_snackBar;
    SettingsState m_opened;
    PortDiscoveryFields m_fields;
    bool m_busy = false;
};

// Opens the dialog over the current settings; the port once OK stored the changes (the
// stored one when the person left it), none when it was cancelled or dismissed.
QCoro::Task<std::optional<int>> showPortDiscoveryDialog(
    AppNavigator& navigator, SettingsNotifier& settings, SnackBarService* snackBar);

} // namespace wendaro
