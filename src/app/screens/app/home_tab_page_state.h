#pragma once

#include "core/enums/home_tab.h"

#include <QObject>
#include <QPointer>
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
    // The state the tab's view binds to, kept by the home shell; none for a view without one.
    Q_PROPERTY(QObject* tabState READ tabState CONSTANT)
    // The title bar's title; empty for a bar that only carries the back button (About).
    Q_PROPERTY(QString titleKey READ titleKey CONSTANT)
public:
    explicit HomeTabPageState(HomeTab tab, QObject* tabState = nullptr, QObject* parent = nullptr);

    int tab() const { return int(m_tab); }
    const QString& viewUrl() const { return m_viewUrl; }
    QObject* tabState() const { return m_tabState; }
    QString titleKey() const;

private:
    HomeTab m_tab;
    QString m_viewUrl;
    QPointer<QObject> m_tabState;
};

} // namespace wendaro
