#pragma once

#include "screens/app/theme_model.h"
#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace wendaro {

// What every view reads: the theme, the translations, the navigator and the snack bar, as
// the one `App` object of the views. The owner fills it in before the first view loads.
class AppServices : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON
    Q_PROPERTY(wendaro::ThemeModel* theme READ theme CONSTANT)
    Q_PROPERTY(QObject* translator READ translator CONSTANT)
    Q_PROPERTY(QObject* root READ root CONSTANT)
    Q_PROPERTY(QObject* session READ session CONSTANT)
    Q_PROPERTY(wendaro::AppNavigator* navigator READ navigator CONSTANT)
    Q_PROPERTY(wendaro::SnackBarService* snackBar READ snackBar CONSTANT)
public:
    struct Parts {
        ThemeModel* theme = nullptr;
        QObject* translator = nullptr;
        QObject* root = nullptr;
        QObject* session = nullptr;
        AppNavigator* navigator = nullptr;
        SnackBarService* snackBar = nullptr;
    };

    explicit AppServices(Parts parts, QObject* parent = nullptr);
    ~AppServices() override;

    ThemeModel* theme() const { return m_parts.theme; }
    QObject* translator() const { return m_parts.translator; }
    QObject* root() const { return m_parts.root; }
    QObject* session() const { return m_parts.session; }
    AppNavigator* navigator() const { return m_parts.navigator; }
    SnackBarService* snackBar() const { return m_parts.snackBar; }

    // The views' `App`: the services made last.
    static AppServices* create(QQmlEngine* engine, QJSEngine* scriptEngine);

private:
    Parts m_parts;
};

} // namespace wendaro
