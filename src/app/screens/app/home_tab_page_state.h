#pragma once

#include "core/enums/home_tab.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// A tab's page pushed as a page of its own (Settings and About from the compact drawer):
// the tab's view with its own title bar and back button.
class HomeTabPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the home shell")
    Q_PROPERTY(int tab READ tab CONSTANT)
    Q_PROPERTY(QString viewUrl READ viewUrl CONSTANT)
public:
    explicit HomeTabPageState(HomeTab tab, QObject* parent = nullptr);

    int tab() const { return int(m_tab); }
    const QString& viewUrl() const { return m_viewUrl; }

private:
    HomeTab m_tab;
    QString m_viewUrl;
};

} // namespace wendaro
