#pragma once

#include "screens/about/about_links.h"
#include "screens/common/app_navigator.h"

#include <functional>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// The About page: the version, the copyright line of the current year, and the links to
// the maker's pages and to the licences of the components in use.
class AboutPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString copyright READ copyright NOTIFY copyrightChanged)
    Q_PROPERTY(QString homepage READ homepage CONSTANT)
    Q_PROPERTY(bool hasTermsOfUse READ hasTermsOfUse CONSTANT)
    Q_PROPERTY(bool hasPrivacyPolicy READ hasPrivacyPolicy CONSTANT)
    Q_PROPERTY(wendaro::AppNavigator* navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
public:
    using LinkOpener = std::function<void(const QString&)>;
    using Clock = std::function<QDate()>;

    // The program's version, the links it was built with, the platform's link handler and
    // the device clock.
    explicit AboutPageState(QObject* parent = nullptr);
    AboutPageState(
        QString version, AboutLinks links, LinkOpener opener, Clock today, QObject* parent = nullptr);

    const QString& version() const { return m_version; }
    QString copyright() const;
    const QString& homepage() const { return m_links.homepage; }
    bool hasTermsOfUse() const { return !m_links.termsOfUse.isEmpty(); }
    bool hasPrivacyPolicy() const { return !m_links.privacyPolicy.isEmpty(); }
    AppNavigator* navigator() const { return m_navigator; }
    void setNavigator(AppNavigator* navigator);

    Q_INVOKABLE void openHomepage() { open(m_links.homepage); }
    Q_INVOKABLE void openTermsOfUse() { open(m_links.termsOfUse); }
    Q_INVOKABLE void openPrivacyPolicy() { open(m_links.privacyPolicy); }
    Q_INVOKABLE void openLicenses();

Q_SIGNALS:
    void copyrightChanged();
    void navigatorChanged();

private:
    void open(const QString& address);

    QString m_version;
    AboutLinks m_links;
    LinkOpener m_opener;
    Clock m_today;
    QPointer<AppNavigator> m_navigator;
};

} // namespace wendaro
