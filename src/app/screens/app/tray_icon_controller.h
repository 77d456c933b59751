#pragma once

#include <functional>
#include <memory>
#include <QCoro/QCoroTask>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

namespace wendaro {

// The tray icon with its "open" and "close" menu in the current language.
class TrayIconController : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> toggleWindow = [] {};
        std::function<void()> showWindow = [] {};
        std::function<void()> quit = [] {};
    };

    explicit TrayIconController(Actions actions, QObject* parent = nullptr);

    // Creates or re-creates the icon and its menu (after a language change too). Never
    // fails: a failure is logged on "TrayHelper".
    void initTray();
    QCoro::Task<void> removeTray();

    // Whether the desktop shows tray icons at all.
    static bool isSystemTrayAvailable();
    bool hasIcon() const { return m_icon != nullptr; }
    QMenu* menu() const { return m_menu.get(); }
    // The one drawn icon that the tray and the window share.
    QIcon appIcon();

    // A menu item was clicked: its key is looked up among the TrayEntry names.
    void activateMenuEntry(const QString& key);

private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void dropIcon();

    Actions m_actions;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    QIcon m_appIcon;
};

// The icon of the tray and of the window: drawn, so that it needs no image files.
QIcon wendaroIcon();

} // namespace wendaro
