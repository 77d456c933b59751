#include "screens/app/app_root_model.h"

#include "core/logging/logger.h"
#include "screens/common/action_launcher.h"

#include <QPointer>
#include <QTimer>

namespace wendaro {

namespace {
const Logger kLog("Init");
} // namespace

AppRootModel::AppRootModel(std::shared_ptr<PersistenceService> persistence, QObject* parent)
    : QObject(parent)
    , m_persistence(std::move(persistence))
    , m_showWelcome(!m_persistence->readWelcomeCompleted())
{
    if (m_showWelcome) {
        kLog.fine(QStringLiteral("Showing the welcome pages"));
    }
}

void AppRootModel::setWelcome(WelcomePageState* welcome)
{
    m_welcome = welcome;
    m_welcome->setParent(this);
    m_welcome->setFinish([this] { return storeWelcomeCompleted(); });
}

void AppRootModel::finishWelcome()
{
    // The welcome pages stay when it fails; nobody here shows a snack bar.
    launchAction(this, storeWelcomeCompleted(), { kLog, QStringLiteral("Finishing the welcome"), nullptr });
}

QCoro::Task<void> AppRootModel::storeWelcomeCompleted()
{
    const QPointer<AppRootModel> self(this);
    try {
        co_await m_persistence->setWelcomeCompleted();
    } catch (const std::exception& error) {
        kLog.warning(QStringLiteral("Failed to store welcome_completed"), QString::fromUtf8(error.what()));
        // Uncovering the home shell now would bring the welcome back at the next start
        // without a word: the welcome page stays and says why.
        throw;
    }
    if (self && m_showWelcome) {
        m_showWelcome = false;
        Q_EMIT showWelcomeChanged();
    }
}

void AppRootModel::homeFirstFrame()
{
    if (m_homeFrameSeen) {
        return;
    }
    m_homeFrameSeen = true;
    kLog.fine(QStringLiteral("Home shell drew its first frame"));
    launchAction(this, startHome(), { kLog, QStringLiteral("Starting the home"), nullptr });
}

QCoro::Task<void> AppRootModel::startHome()
{
    if (m_afterHomeFirstFrame) {
        try {
            co_await m_afterHomeFirstFrame();
        } catch (const std::exception& error) {
            kLog.warning(
                QStringLiteral("Starting the home services failed"), QString::fromUtf8(error.what()));
        }
    }
    m_homeStarted = true;
    Q_EMIT homeStartedChanged();
}

} // namespace wendaro
