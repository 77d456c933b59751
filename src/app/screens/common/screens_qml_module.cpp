#include "screens/common/screens_qml_module.h"

#include <QQmlEngine>
#include <QQmlFileSelector>
#include <QQuickStyle>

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
    // The toolkit picks the variant of its own file dialog by the engine's file
    // selectors: without the style among them it draws the plain variant, whose fixed white
    // bars and palette colours ignore the style's theme.
    auto* selector = new QQmlFileSelector(&engine, &engine);
    selector->setExtraSelectors({ QQuickStyle::name() });
}

} // namespace wendaro
