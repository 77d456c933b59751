#pragma once

#include "core/settings/settings_notifier.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// The Browse tab's quick options: three settings of the settings page at hand. Follows only
// those three, so that other settings changing leave the sheet alone.
class QuickOptionsSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the home shell")
    Q_PROPERTY(bool openFilesWithSingleClick READ openFilesWithSingleClick NOTIFY changed)
    Q_PROPERTY(bool confirmFileBrowserClose READ confirmFileBrowserClose NOTIFY changed)
    Q_PROPERTY(bool saveHistory READ saveHistory NOTIFY changed)
public:
    explicit QuickOptionsSheetState(SettingsNotifier& settings, QObject* parent = nullptr);

    bool openFilesWithSingleClick() const { return m_shown.open; }
    bool confirmFileBrowserClose() const { return m_shown.confirm; }
    bool saveHistory() const { return m_shown.save; }

    // Each stores its preference, then the settings change.
    Q_INVOKABLE void setOpenFilesWithSingleClick(bool on);
    Q_INVOKABLE void setConfirmFileBrowserClose(bool on);
    Q_INVOKABLE void setSaveHistory(bool on);

Q_SIGNALS:
    void changed();

private:
    struct Shown {
        bool open = false;
        bool confirm = false;
        bool save = false;
        bool operator==(const Shown&) const = default;
    };
    static Shown shownOf(const SettingsState& state);
    QCoro::Task<void> store(QCoro::Task<void> write);
    void launch(QCoro::Task<void> task);

    SettingsNotifier& m_settings;
    Shown m_shown;
};

} // namespace wendaro
