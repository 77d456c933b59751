#include "screens/common/screens_qml_module.h"

#include <QQmlEngine>

// Generated with the module; naming it keeps the registrations of the static library linked.
extern void qml_register_types_Wendaro_Screens();

namespace wendaro {

void registerScreensQmlModule(QQmlEngine& engine)
{
    static const bool registered = [] {
        qml_register_types_Wendaro_Screens();
        return true;
    }();
    Q_UNUSED(registered);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

} // namespace wendaro
