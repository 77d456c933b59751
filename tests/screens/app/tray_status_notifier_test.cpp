// The tray icon as a desktop's tray host sees it: registered on the session bus, with its
// picture, tooltip and menu readable there, and a click sent back from the host reaching the
// program. The host is played on a session bus of the test's own.
#include "screens/app/tray_icon_controller.h"
#include "support/private_bus.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMutex>
#include <qpa/qplatformsystemtrayicon.h>
#include <QtGui/private/qgenericunixthemes_p.h>
#include <QThread>

namespace wendaro {
namespace {

using testing::spinUntil;

// The watcher's name serves as bus name here and is repeated as interface name in the Q_CLASSINFO
// below, where a macro needs a literal. The two have to stay equal.
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

// The tray host's registry: it says a host is there and keeps the items that register.
// It answers from a thread of its own, as the program's blocking calls to it come from the
// main thread.
class FakeStatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const
    {
        // The test's thread reads the list while a registration may arrive in the watcher's
        // thread. The copy is made under the lock, so the caller can go on without it.
        const QMutexLocker lock(&m_mutex);
        return m_items;
    }

public Q_SLOTS:
    // ExportAllSlots publishes the slot under its C++ name and signature, so renaming it would
    // take the method off the bus.
    void RegisterStatusNotifierItem(const QString& service)
    {
        const QMutexLocker lock(&m_mutex);
        m_items.append(service);
    }
    void RegisterStatusNotifierHost(const QString&) { }

private:
    mutable QMutex m_mutex;
    QStringList m_items;
};

// A menu entry as the host reads it from the menu's layout.
struct MenuNode {
    int id = 0;
    QVariantMap properties;
    QList<MenuNode> children;
};

// Reads one entry from the stream: its id, its properties, then its children. Each child comes
// wrapped in a variant that holds a structure of the same form, hence the recursion, which ends at
// an entry with an empty array. The reads must keep this order, because the argument can only be
// read forwards.
MenuNode readMenuNode(const QDBusArgument& argument)
{
    MenuNode node;
    argument.beginStructure();
    argument >> node.id >> node.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        node.children.append(readMenuNode(qvariant_cast<QDBusArgument>(child.variant())));
    }
    argument.endArray();
    argument.endStructure();
    return node;
}

// The sizes of a list of pictures, a(iiay), as the host receives them.
QList<QSize> readPixmapSizes(const QDBusArgument& argument)
{
    QList<QSize> sizes;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray pixels;
        argument.beginStructure();
        argument >> width >> height >> pixels;
        argument.endStructure();
        // Four bytes belong to each pixel: a 22x22 picture needs 22 * 22 * 4 = 1936 bytes. A
        // picture whose data does not match its size is left out, so the test sees it as missing.
        if (pixels.size() == qsizetype(width) * height * 4) {
            sizes.append(QSize(width, height));
        }
    }
    argument.endArray();
    return sizes;
}

// Joins a private session bus, a tray host on it and a controller that uses the real D-Bus tray.
// SetUp works in a fixed order: the bus address, the watcher in its thread, its name and object on
// the bus, and only then this process's own session connection and the controller.
class TrayStatusNotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.isRunning()) {
            GTEST_SKIP() << "no dbus-daemon to run a session bus";
        }
        // Read by the platform's tray when it first reaches the session bus, below.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        // Done while this thread still owns the object, and before it is registered, so that the
        // first call from the bus is already answered in the other thread.
        watcher.moveToThread(&watcherThread);
        watcherThread.start();
        host = bus.connect(QStringLiteral("tray-host"));
        ASSERT_TRUE(host.registerService(kWatcherService));
        ASSERT_TRUE(host.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        const QDBusConnection session = QDBusConnection::sessionBus();
        // The process keeps one shared session connection, made at its first use. If the watcher
        // is not found on it, that use came before the address was set. The connected check goes
        // first, as interface() is null without a connection.
        if (!session.isConnected() || !session.interface()->isServiceRegistered(kWatcherService)) {
            GTEST_SKIP() << "this process reached another session bus before the test";
        }
        TrayIconController::Actions actions;
        actions.toggleWindow = [this] { ++toggled; };
        actions.showWindow = [this] { ++showed; };
        actions.quit = [this] { ++quitted; };
        // The tray of the desktops without a theme of their own, which the offscreen platform
        // of the tests does not offer.
        controller = std::make_unique<TrayIconController>(std::move(actions), [] {
            // The theme is a temporary object; the icon it creates goes to the controller and
            // outlives it.
            return std::unique_ptr<QPlatformSystemTrayIcon>(
                QGenericUnixTheme().createPlatformSystemTrayIcon());
        });
    }
    void TearDown() override
    {
        // Runs after a skip in SetUp too, when there may be no controller and no started thread.
        // The controller goes first, so that its icon leaves while the watcher can still answer.
        controller.reset();
        host.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        // The thread must have ended before the members are destroyed: destroying a running
        // QThread aborts the program.
        watcherThread.quit();
        watcherThread.wait();
    }

    // Calls the host's way, without blocking: the program answers from this thread.
    QList<QVariant> call(const QString& service, const QString& path, const QString& interface,
        const QString& method, const QList<QVariant>& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = host.asyncCall(message);
        // Turning the event loop here is what lets the tray answer. A failed call is recorded and
        // gives an empty list, but so does a method without return values, so callers that need a
        // value check the size.
        if (!spinUntil([&] { return pending.isFinished(); }) || pending.isError()) {
            ADD_FAILURE() << method.toStdString() << ": " << pending.error().message().toStdString();
            return {};
        }
        return pending.reply().arguments();
    }
    QVariant itemProperty(const QString& service, const QString& name)
    {
        const QList<QVariant> reply
            = call(service, kItemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("Get"), { kItemInterface, name });
        // The Get reply wraps the value in a variant, which is removed here. After a failed call
        // the result is an invalid QVariant.
        return reply.isEmpty() ? QVariant() : qvariant_cast<QDBusVariant>(reply.first()).variant();
    }

    // Declared first and so destroyed last, after the connection and the controller that use it.
    testing::PrivateBus bus;
    // An empty name gives a connection that is not open; SetUp replaces it once the bus is known
    // to run.
    QDBusConnection host { QString() };
    QThread watcherThread;
    FakeStatusNotifierWatcher watcher;
    std::unique_ptr<TrayIconController> controller;
    int toggled = 0;
    int showed = 0;
    int quitted = 0;
};

TEST_F(TrayStatusNotifierTest, TheIconRegistersWithTheHostShowsItsMenuAndTakesItsClicks)
{
    controller->initTray();
    ASSERT_TRUE(controller->hasIcon());
    ASSERT_TRUE(spinUntil([&] { return !watcher.items().isEmpty(); })) << "the icon registers with the host";
    // The item registers under its own bus name, and the calls below are addressed to that name.
    const QString service = watcher.items().first();

    const QList<QSize> pictures
        = readPixmapSizes(qvariant_cast<QDBusArgument>(itemProperty(service, QStringLiteral("IconPixmap"))));
    QStringList pictureSizes;
    for (const QSize& size : pictures) {
        pictureSizes.append(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    }
    EXPECT_TRUE(pictures.contains(QSize(22, 22)) && pictures.contains(QSize(64, 64)))
        << "the drawn icon in its sizes: " << pictureSizes.join(QLatin1Char(' ')).toStdString();
    {
        const QDBusArgument toolTip
            = qvariant_cast<QDBusArgument>(itemProperty(service, QStringLiteral("ToolTip")));
        QString iconName;
        QString title;
        // The fields come in a fixed order, so the pictures are read just to get past them to the
        // title. The text after the title is left unread.
        toolTip.beginStructure();
        toolTip >> iconName;
        readPixmapSizes(toolTip);
        toolTip >> title;
        toolTip.endStructure();
        EXPECT_EQ(title, QStringLiteral("Wendaro"));
    }

    const QString menuPath
        = qvariant_cast<QDBusObjectPath>(itemProperty(service, QStringLiteral("Menu"))).path();
    ASSERT_FALSE(menuPath.isEmpty());
    // Asks from entry 0, the root, for all levels (-1) and all properties (an empty list). The
    // reply holds a revision number first and the layout second.
    const QList<QVariant> layout
        = call(service, menuPath, kMenuInterface, QStringLiteral("GetLayout"), { 0, -1, QStringList() });
    ASSERT_EQ(layout.size(), 2);
    const MenuNode root = readMenuNode(qvariant_cast<QDBusArgument>(layout.at(1)));
    QStringList labels;
    for (const MenuNode& entry : root.children) {
        labels.append(entry.properties.value(QStringLiteral("label")).toString());
    }
    ASSERT_EQ(labels, (QStringList { QStringLiteral("Show Wendaro"), QStringLiteral("Quit") }));

    // The id is the one the layout just gave. The argument types have to match the method's
    // signature, hence the wrapped variant for the event's data and the unsigned zero for its
    // time.
    call(service, menuPath, kMenuInterface, QStringLiteral("Event"),
        { root.children.at(0).id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u });
    // The reply to the event may come before the action has run, so the counter is waited for.
    EXPECT_TRUE(spinUntil([&] { return showed == 1; })) << "the host's click on the first entry";
    call(service, kItemPath, kItemInterface, QStringLiteral("Activate"), { 0, 0 });
    EXPECT_TRUE(spinUntil([&] { return toggled == 1; })) << "the host's left click on the icon";
    EXPECT_EQ(quitted, 0);

    auto removal = controller->removeTray();
    // Looked up from the host's connection, as another program would see it. The name vanishes a
    // little after the removal, so it is polled.
    EXPECT_TRUE(spinUntil([&] { return !host.interface()->isServiceRegistered(service); }))
        << "the icon leaves the bus when removed";
}

} // namespace
} // namespace wendaro

#include "tray_status_notifier_test.moc"
