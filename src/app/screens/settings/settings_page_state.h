#pragma once

#include "core/providers/provider_container.h"
#include "core/settings/settings_state.h"
#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"
#include "screens/folders/folder_picker.h"
#include "screens/folders/shared_folder_list_state.h"
#include "screens/settings/server_settings_apply.h"
#include "screens/settings/settings_links.h"
#include "screens/settings/settings_values.h"
#include "translations/translation_export.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// The accent colour row's subtitle: "Dynamic" without a stored colour, "Default" for the
// default accent, "Custom" for any other.
QString accentColorLabel(const std::optional<ArgbColor>& stored);

// A typed history depth: a number is kept within 10..1000; anything else is no depth.
std::optional<qint64> historyDepthFromText(const QString& text);

// The settings page (the fourth tab, or a page of its own from the compact drawer). It keeps
// no copy of what it shows: every row reads the settings (their values through `values`),
// the server, the system colours and the history as they are now, and each change is stored
// at once.
class SettingsPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home shell")
    Q_PROPERTY(bool hostingSupported READ hostingSupported CONSTANT)
    Q_PROPERTY(bool desktop READ desktop CONSTANT)
    // The shared folders, rows opening their folder; none where this computer cannot share.
    Q_PROPERTY(wendaro::SharedFolderListState* sharedFolders READ sharedFolders CONSTANT)
    // The settings the rows show and switch, one typed property each.
    Q_PROPERTY(wendaro::SettingsValues* values READ values CONSTANT)
    Q_PROPERTY(bool canClearHistory READ canClearHistory NOTIFY changed)
    Q_PROPERTY(QString languageLabel READ languageLabel NOTIFY changed)
    // 0 light, 1 system, 2 dark: the order of the toggle's buttons.
    Q_PROPERTY(int themeModeIndex READ themeModeIndex NOTIFY changed)
    Q_PROPERTY(QString themeLabel READ themeLabel NOTIFY changed)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY changed)
    Q_PROPERTY(QString accentLabel READ accentLabel NOTIFY changed)
    // Without a tray the window cannot be kept in the background: the switch is off and
    // cannot be changed, and its note says why.
    Q_PROPERTY(bool hasFeedbackLink READ hasFeedbackLink CONSTANT)
    Q_PROPERTY(bool hasHomepageLink READ hasHomepageLink CONSTANT)
public:
    struct Services {
        ProviderContainer* container = nullptr;
        AppNavigator* navigator = nullptr;
        SnackBarService* snackBar = nullptr;
        SettingsLinks links = builtSettingsLinks();
        // The platform's link handler; its answer is not the page's business.
        std::function<void(const QString&)> openUrl;
        // Start at login, as SettingsValues reaches it.
        std::function<bool(bool)> applyAutoStart;
        std::function<QCoro::Task<void>(std::chrono::milliseconds)> delay;
        // Where "Edit translation" saves; none: the save dialog.
        SaveLocationChooser chooseSaveLocation;
        // Asks for a folder to share; none: systemFolderPicker.
        std::shared_ptr<FolderPicker> folderPicker;
        bool desktop = true;
        bool hostingSupported = true;
    };

    // Unset services take the platform's own.
    explicit SettingsPageState(Services services, QObject* parent = nullptr);

    bool hostingSupported() const { return m_services.hostingSupported; }
    bool desktop() const { return m_services.desktop; }
    SharedFolderListState* sharedFolders() const { return m_sharedFolders; }
    SettingsValues* values() const { return m_values; }
    bool canClearHistory() const;
    QString languageLabel() const;
    int themeModeIndex() const;
    QString themeLabel() const;
    QColor accentColor() const;
    QString accentLabel() const { return accentColorLabel(settings().primaryColor); }
    bool hasFeedbackLink() const { return !m_services.links.feedback.isEmpty(); }
    bool hasHomepageLink() const { return !m_services.links.homepage.isEmpty(); }

    Q_INVOKABLE void requestHistoryDepth()
    {
        launch(editHistoryDepth(), QStringLiteral("Changing the history depth"));
    }
    Q_INVOKABLE void requestClearHistory() { launch(clearHistory(), QStringLiteral("Clearing the history")); }
    Q_INVOKABLE void requestDeviceName() { launch(editDeviceName(), QStringLiteral("Renaming this device")); }
    Q_INVOKABLE void requestPortDiscovery()
    {
        launch(editPortDiscovery(), QStringLiteral("Changing the port and discovery"));
    }
    Q_INVOKABLE void requestLanguage()
    {
        launch(openLanguageDialog(), QStringLiteral("Choosing the language"));
    }
    // A button of the theme toggle, by its index; -1: the next mode after the current one.
    Q_INVOKABLE void chooseThemeMode(int index);
    Q_INVOKABLE void requestAccentColor()
    {
        launch(openAccentColorDialog(), QStringLiteral("Choosing the accent colour"));
    }
    Q_INVOKABLE void openNetworkLog();
    Q_INVOKABLE void openWelcomeAgain();
    Q_INVOKABLE void openFeedback();
    Q_INVOKABLE void openHomepage();

    QCoro::Task<void> editHistoryDepth();
    QCoro::Task<void> clearHistory();
    QCoro::Task<void> editDeviceName();
    QCoro::Task<void> editPortDiscovery();
    QCoro::Task<void> setThemeModeFromSettings(ThemePreference mode);
    QCoro::Task<void> openLanguageDialog();
    QCoro::Task<void> openAccentColorDialog();

Q_SIGNALS:
    void changed();

private:
    const SettingsState& settings() const;
    // Logs the failure being handled and shows its person's text.
    void showFailure(const QString& action);
    void launch(QCoro::Task<void> task, const QString& action);
    ServerSettingsCaller serverSettingsCaller();

    Services m_services;
    QPointer<AppNavigator> m_navigator;
    QPointer<SnackBarService> m_snackBar;
    SharedFolderListState* m_sharedFolders = nullptr;
    SettingsValues* m_values = nullptr;
};

} // namespace wendaro
