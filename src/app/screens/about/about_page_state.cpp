#include "screens/about/about_page_state.h"

#include "core/platform/open_url.h"
#include "screens/about/licenses_page_state.h"
#include "screens/common/action_launcher.h"

#include <QCoreApplication>

namespace wendaro {
namespace {

const Logger kLog(QStringLiteral("AboutPage"));

} // namespace

AboutPageState::AboutPageState(QObject* parent)
    : AboutPageState(
        QCoreApplication::applicationVersion(), builtAboutLinks(),
        [](const QString& address) {
            launchAction(nullptr, openUrl(address), { kLog, QStringLiteral("Opening a link"), nullptr });
        },
        [] { return QDate::currentDate(); }, parent)
{
}

AboutPageState::AboutPageState(
    QString version, AboutLinks links, LinkOpener opener, Clock today, QObject* parent)
    : QObject(parent)
    , m_version(std::move(version))
    , m_links(std::move(links))
    , m_opener(std::move(opener))
    , m_today(std::move(today))
{
}

QString AboutPageState::copyright() const
{
    // The maker's name is the product's: not translated.
    return QStringLiteral("© %1 Wendaro").arg(m_today().year());
}

void AboutPageState::setNavigator(AppNavigator* navigator)
{
    if (navigator != m_navigator) {
        m_navigator = navigator;
        Q_EMIT navigatorChanged();
    }
}

void AboutPageState::openLicenses()
{
    // The QPointer is null until a navigator is set and again once that object is destroyed; the
    // request is then dropped.
    if (m_navigator) {
        m_navigator->push(AppRoute::Kind::page, QStringLiteral("LicensesPage"), new LicensesPageState());
    }
}

void AboutPageState::open(const QString& address)
{
    // A link left unset by the build is empty and does nothing; calling an empty std::function
    // would throw.
    if (!address.isEmpty() && m_opener) {
        m_opener(address);
    }
}

} // namespace wendaro
