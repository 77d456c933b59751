#pragma once

#include "core/persistence/persistence_service.h"
#include "screens/app/home_shell_state.h"
#include "screens/welcome/welcome_page_state.h"

#include <functional>
#include <memory>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// The application root: the home shell always, with the welcome pages over it until the
// welcome flow was completed once ("welcome_completed", read once per process).
class AppRootModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application owns the root")
    Q_PROPERTY(bool showWelcome READ showWelcome NOTIFY showWelcomeChanged)
    Q_PROPERTY(bool homeStarted READ homeStarted NOTIFY homeStartedChanged)
    Q_PROPERTY(wendaro::HomeShellState* shell READ shell CONSTANT)
    Q_PROPERTY(wendaro::WelcomePageState* welcome READ welcome CONSTANT)
public:
    explicit AppRootModel(std::shared_ptr<PersistenceService> persistence, QObject* parent = nullptr);

    bool showWelcome() const { return m_showWelcome; }
    bool homeStarted() const { return m_homeStarted; }
    // The home shell's state, set before the views load.
    HomeShellState* shell() const { return m_shell; }
    void setShell(HomeShellState* shell) { m_shell = shell; }
    // The welcome flow's state while the welcome pages are shown, set before the views load;
    // the root takes it over and finishes the flow with "welcome_completed".
    WelcomePageState* welcome() const { return m_welcome; }
    void setWelcome(WelcomePageState* welcome);

    // Stores "welcome_completed", then uncovers the home shell; when it cannot be stored the
    // welcome pages stay.
    Q_INVOKABLE void finishWelcome();
    // The home shell has drawn its first frame.
    Q_INVOKABLE void homeFirstFrame();

    // Runs once, on the home shell's first frame; the root marks the home started when it ends.
    void setAfterHomeFirstFrame(std::function<QCoro::Task<void>()> run)
    {
        m_afterHomeFirstFrame = std::move(run);
    }

Q_SIGNALS:
    void showWelcomeChanged();
    void homeStartedChanged();

private:
    QCoro::Task<void> storeWelcomeCompleted();
    QCoro::Task<void> startHome();

    std::shared_ptr<PersistenceService> m_persistence;
    std::function<QCoro::Task<void>()> m_afterHomeFirstFrame;
    HomeShellState* m_shell = nullptr;
    WelcomePageState* m_welcome = nullptr;
    bool m_showWelcome = false;
    bool m_homeFrameSeen = false;
    bool m_homeStarted = false;
};

} // namespace wendaro
