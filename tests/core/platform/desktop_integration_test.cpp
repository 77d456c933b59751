#include "core/platform/desktop_integration.h"
#include "support/await_task.h"
#include "support/private_bus.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStringList>

namespace wendaro {
namespace {

using testing::PrivateBus;

// Stands in for a file manager on a private bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<std::pair<QStringList, QString>> requests;

public Q_SLOTS:
    // The slot's name and parameter types make up its D-Bus signature, so changing them would keep
    // the call from arriving here.
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        requests.append({ uris, startupId });
    }
};

TEST(DesktopIntegration, AsksTheFileManagerToShowTheItem)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection managerSide = bus.connect(QStringLiteral("file-manager"));
    FakeFileManager manager;
    ASSERT_TRUE(managerSide.registerObject(
        QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots));
    // The object is registered before the name, so whoever finds the service also finds the
    // object.
    ASSERT_TRUE(managerSide.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    const std::shared_ptr<DesktopIntegration> desktop
        = systemDesktopIntegration(bus.connect(QStringLiteral("app")));
    // The space and the # must both be escaped: a bare # would start a URL fragment and cut the
    // path to "/srv/share/a b".
    const QUrl item = QUrl::fromLocalFile(QStringLiteral("/srv/share/a b#1.txt"));
    EXPECT_TRUE(testing::awaitTask(desktop->showItemInFileManager(item)));
    ASSERT_EQ(manager.requests.size(), 1);
    EXPECT_EQ(manager.requests[0].first, QStringList { QStringLiteral("file:///srv/share/a%20b%231.txt") });
    EXPECT_EQ(manager.requests[0].second, QString());
}

TEST(DesktopIntegration, ShowingFailsWithoutAFileManager)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    const QUrl item = QUrl::fromLocalFile(QStringLiteral("/srv/share/a.txt"));
    EXPECT_FALSE(testing::awaitTask(
        systemDesktopIntegration(bus.connect(QStringLiteral("app")))->showItemInFileManager(item)));

    // connectToBus returns a connection object even when the address cannot be reached. Its name
    // stays registered with Qt until disconnectFromBus.
    const QDBusConnection unconnected
        = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none"));
    EXPECT_FALSE(testing::awaitTask(systemDesktopIntegration(unconnected)->showItemInFileManager(item)));
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

} // namespace
} // namespace wendaro

#include "desktop_integration_test.moc"
