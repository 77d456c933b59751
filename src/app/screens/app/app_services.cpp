#include "screens/app/app_services.h"

#include <QJSEngine>

namespace wendaro {

namespace {

QPointer<AppServices> s_current;

} // namespace

AppServices::AppServices(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(parts)
{
    s_current = this;
}

AppServices::~AppServices() = default;

AppServices* AppServices::create(QQmlEngine*, QJSEngine*)
{
    // The engine must not take the services over: their owner deletes them.
    if (s_current)
        QJSEngine::setObjectOwnership(s_current, QJSEngine::CppOwnership);
    return s_current;
}

} // namespace wendaro
