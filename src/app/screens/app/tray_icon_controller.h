#pragma once

#include <functional>
#include <memory>
#include <QCoro/QCoroTask>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

class QPlatformMenu;
class QPlatformSystemTrayIcon;

namespace wendaro {

// The tray icon with its "open" and "close" menu in the current language. The icon and its
// menu come from Qt's platform layer (on Linux a StatusNotifierItem on the session bus, when a
// tray host is registered there), so that the program needs no widgets for them.
class TrayIconController : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> toggleWindow = [] {};
        std::function<void()> showWindow = [] {};
        std::function<void()> quit = [] {};
    };
    // Makes the desktop's tray icon, or none where the desktop shows no tray.
    using IconMaker = std::function<std::unique_ptr<QPlatformSystemTrayIcon>()>;
    // A menu entry as the tray shows it: its TrayEntry name and its label.
    struct Entry {
        QString key;
        QString label;
        bool operator==(const Entry&) const = default;
    };

    // The icon from the platform theme.
    explicit TrayIconController(Actions actions, QObject* parent = nullptr);
    TrayIconController(Actions actions, IconMaker makeIcon, QObject* parent = nullptr);
    ~TrayIconController() override;

    // Creates or re-creates the icon and its menu (after a language change too). Never
    // fails: a failure is logged on "TrayHelper". Without a tray the entries are still
    // labelled, and no icon is shown.
    void initTray();
    QCoro::Task<void> removeTray();

    // Whether the desktop shows tray icons at all.
    static bool isSystemTrayAvailable();
    bool hasIcon() const { return m_icon != nullptr; }
    // The menu's entries in their order, in the language of the last initTray().
    const QList<Entry>& entries() const { return m_entries; }
    // The one drawn icon that the tray and the window share.
    QIcon appIcon();

    // A menu item was clicked: its key is looked up among the TrayEntry names.
    void activateMenuEntry(const QString& key);

private:
    void buildMenu();
    void dropIcon();

    Actions m_actions;
    IconMaker m_makeIcon;
    QList<Entry> m_entries;
    // The menu owns its items; the icon, which shows the menu, is destroyed before it.
    std::unique_ptr<QPlatformMenu> m_menu;
    std::unique_ptr<QPlatformSystemTrayIcon> m_icon;
    QIcon m_appIcon;
};

// The icon of the tray and of the window: drawn, so that it needs no image files.
QIcon wendaroIcon();

} // namespace wendaro
