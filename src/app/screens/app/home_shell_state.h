#pragma once

#include "core/enums/home_tab.h"
#include "core/lifecycle/sleep_events.h"
#include "core/providers/provider_container.h"
#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"
#include "transfers/history/history_clearing.h"

#include <functional>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace wendaro {

// The home shell: the selected tab, the compact or wide frame for the window's width, the
// floating button of the tab, the failed file server with its restart, and the start step
// that runs once the shell is on screen (file server, discovery, the handler of the
// desktop's sleep, wake and quit reports).
class HomeShellState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application owns the home shell")
    Q_PROPERTY(int currentTab READ currentTab NOTIFY currentTabChanged)
    Q_PROPERTY(int bottomBarIndex READ bottomBarIndex NOTIFY currentTabChanged)
    Q_PROPERTY(double windowWidth READ windowWidth WRITE setWindowWidth NOTIFY layoutChanged)
    Q_PROPERTY(bool compact READ compact NOTIFY layoutChanged)
    Q_PROPERTY(bool startupFinished READ startupFinished NOTIFY serverFailureChanged)
    Q_PROPERTY(bool serverFailure READ serverFailure NOTIFY serverFailureChanged)
    Q_PROPERTY(bool recentSelectionMode READ recentSelectionMode NOTIFY fabChanged)
    Q_PROPERTY(bool fabVisible READ fabVisible NOTIFY fabChanged)
    Q_PROPERTY(int fabIcon READ fabIcon NOTIFY fabChanged)
    Q_PROPERTY(QString fabTooltipKey READ fabTooltipKey NOTIFY fabChanged)
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    Q_PROPERTY(double sideBarWidth READ sideBarWidth CONSTANT)
public:
    static constexpr double kSideBarWidth = 220;
    // The destination after the five tabs in the side bar while the server failed.
    static constexpr int kFailureDestination = 5;

    struct Services {
        ProviderContainer* container = nullptr;
        AppNavigator* navigator = nullptr;
        SnackBarService* snackBar = nullptr;
        // The desktop's sleep, wake and quit reports; none in tests that do not sleep.
        DesktopSleepService* sleep = nullptr;
        // Brightness, network state, the file server, discovery and the launch-at-login
        // setting; a server that does not start is reported by this step itself.
        std::function<QCoro::Task<void>()> startupWork;
        // Opens the add-device dialog; empty: the dialog with the nearby devices.
        std::function<void()> openAddDevice;
    };

    explicit HomeShellState(Services services, QObject* parent = nullptr);

    int currentTab() const { return int(m_tab); }
    HomeTab tab() const { return m_tab; }
    // The bottom bar holds only the first three tabs.
    int bottomBarIndex() const { return m_tab <= HomeTab::devices ? int(m_tab) : 0; }
    double windowWidth() const { return m_windowWidth; }
    void setWindowWidth(double width);
    bool compact() const { return m_compact; }
    bool startupFinished() const { return m_startupFinished; }
    bool serverFailure() const;
    bool recentSelectionMode() const { return m_recentSelectionMode; }
    bool fabVisible() const;
    int fabIcon() const;
    QString fabTooltipKey() const;
    QVariantList tabs() const;
    double sideBarWidth() const { return kSideBarWidth; }
    // Where the side bar's backdrop starts inside the window's pattern: at the window's
    // start in a left-to-right layout, at its far end (the bar's place) in a right-to-left one.
    Q_INVOKABLE double sideBarPatternOffset(bool rightToLeft, double windowWidth) const;
    bool sleepHandlerRegistered() const { return m_sleepHandlerRegistered; }

    // Selects tab number `index` (in tab order) and mirrors it into homeTabProvider.
    Q_INVOKABLE void setHomeTab(int index);
    // A destination of the drawer (`drawerForm`) or of the side bar was chosen: the tabs,
    // and in the side bar the failed server after them. The drawer pushes Settings and
    // About as pages of their own and keeps the current tab.
    Q_INVOKABLE void chooseDestination(int index, bool drawerForm);
    Q_INVOKABLE void activateFab();
    Q_INVOKABLE void restartServer();
    // The Recent tab's reports: its selection mode, and its wish to show the Browse tab.
    Q_INVOKABLE void setRecentSelectionMode(bool active);
    Q_INVOKABLE void openBrowse() { setHomeTab(int(HomeTab::browse)); }
    // The Recent tab's device filter, which its floating button clears the history of.
    void setHistoryFilter(HistoryClearRequest filter) { m_historyFilter = std::move(filter); }
    Q_INVOKABLE void setRecentDeviceFilter(
        int selectedIndex, const QString& name, const QString& fingerprint);
    // The state object of tab number `index`'s view, made when first asked for and kept
    // with the shell; none for a tab whose view makes its own.
    Q_INVOKABLE QObject* tabState(int index);
    // The application icon for that pixel ratio, as an image source.
    Q_INVOKABLE QString appIconSource(double devicePixelRatio) const;

    QCoro::Task<void> restartServerAction();
    QCoro::Task<void> clearHistoryAction();
    // Runs once after the shell's first frame; later calls return at once.
    QCoro::Task<void> runStartStep();

Q_SIGNALS:
    void currentTabChanged();
    void layoutChanged();
    void serverFailureChanged();
    void fabChanged();

private:
    void launch(QCoro::Task<void> task, const QString& action);
    void pushTabAsPage(HomeTab tab);
    void openQuickOptions();
    void openAddDevice();
    void registerSleepHandler();

    Services m_services;
    QPointer<AppNavigator> m_navigator;
    QPointer<SnackBarService> m_snackBar;
    HomeTab m_tab = HomeTab::browse;
    double m_windowWidth = 0;
    bool m_compact = true;
    bool m_startupFinished = false;
    bool m_startStepRan = false;
    bool m_recentSelectionMode = false;
    bool m_sleepHandlerRegistered = false;
    bool m_browseQueued = false;
    HistoryClearRequest m_historyFilter;
    QObject* m_devicesTab = nullptr;
    QObject* m_browseTab = nullptr;
    QObject* m_recentTab = nullptr;
};

} // namespace wendaro
