#include "screens/app/tray_icon_controller.h"

#include "core/enums/tray_entry.h"
#include "core/logging/logger.h"
#include "translations/locale_settings.h"

#include <qpa/qplatformmenu.h>
#include <qpa/qplatformsystemtrayicon.h>
#include <qpa/qplatformtheme.h>
#include <QPainter>
#include <QPainterPath>
#include <QtGui/private/qguiapplication_p.h>

namespace wendaro {

namespace {

const Logger kLog("TrayHelper");

QPixmap iconPixmap(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
    painter.fillPath(shape, QColor(0xFF4E62C4));
    QFont font;
    font.setBold(true);
    font.setPixelSize(int(size * 0.62));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("W"));
    return pixmap;
}

// The desktop's tray icon as the platform theme makes it, or none where it shows no tray.
std::unique_ptr<QPlatformSystemTrayIcon> platformTrayIcon()
{
    QPlatformTheme* theme = QGuiApplicationPrivate::platformTheme();
    return std::unique_ptr<QPlatformSystemTrayIcon>(theme ? theme->createPlatformSystemTrayIcon() : nullptr);
}

} // namespace

QIcon wendaroIcon()
{
    QIcon icon;
    for (int size : { 16, 22, 24, 32, 36, 48, 64, 128, 256 }) {
        icon.addPixmap(iconPixmap(size));
    }
    return icon;
}

TrayIconController::TrayIconController(Actions actions, QObject* parent)
    : TrayIconController(std::move(actions), platformTrayIcon, parent)
{
}

TrayIconController::TrayIconController(Actions actions, IconMaker makeIcon, QObject* parent)
    : QObject(parent)
    , m_actions(std::move(actions))
    , m_makeIcon(std::move(makeIcon))
{
}

TrayIconController::~TrayIconController()
{
    if (m_icon) {
        m_icon->cleanup();
    }
}

bool TrayIconController::isSystemTrayAvailable()
{
    // Asked of an icon not shown: the platform tells only through one.
    const std::unique_ptr<QPlatformSystemTrayIcon> probe = platformTrayIcon();
    return probe && probe->isSystemTrayAvailable();
}

void TrayIconController::initTray()
{
    try {
        dropIcon();
        const auto translations = currentTranslations();
        const QString labels[] = { translations->tray().show(), translations->tray().quit() };
        m_entries.clear();
        for (TrayEntry entry : { TrayEntry::open, TrayEntry::close }) {
            m_entries.append({ enumName(entry), labels[int(entry)] });
        }
        m_icon = m_makeIcon();
        if (!m_icon) {
            return;
        }
        // In the order a platform icon expects: registered first, then its menu, picture and
        // tooltip, each announced to the tray host as it changes.
        m_icon->init();
        connect(m_icon.get(), &QPlatformSystemTrayIcon::activated, this,
            [this](QPlatformSystemTrayIcon::ActivationReason reason) {
                // The context menu opens on its own for the right button.
                if (reason == QPlatformSystemTrayIcon::Trigger) {
                    m_actions.toggleWindow();
                }
            });
        buildMenu();
        m_icon->updateIcon(appIcon());
        m_icon->updateToolTip(translations->appName());
    } catch (const std::exception& error) {
        kLog.warning(QStringLiteral("Failed to init tray"), QString::fromUtf8(error.what()));
    }
}

void TrayIconController::buildMenu()
{
    m_menu.reset(m_icon->createMenu());
    if (!m_menu) {
        if (QPlatformTheme* theme = QGuiApplicationPrivate::platformTheme()) {
            m_menu.reset(theme->createPlatformMenu());
        }
    }
    if (!m_menu) {
        kLog.warning(QStringLiteral("The tray icon is shown without a menu: the platform makes none"));
        return;
    }
    for (qsizetype index = 0; index < m_entries.size(); ++index) {
        QPlatformMenuItem* item = m_menu->createMenuItem();
        if (!item) {
            kLog.warning(
                QStringLiteral("The tray menu is shown without its entries: the platform makes none"));
            return;
        }
        item->setParent(m_menu.get());
        item->setText(m_entries[index].label);
        item->setTag(quintptr(index));
        item->setEnabled(true);
        item->setVisible(true);
        // Later, as a click on a widget menu is: the click's own handling ends first, even
        // when the entry quits.
        connect(
            item, &QPlatformMenuItem::activated, this,
            [this, key = m_entries[index].key] { activateMenuEntry(key); }, Qt::QueuedConnection);
        m_menu->insertMenuItem(item, nullptr);
    }
    m_icon->updateMenu(m_menu.get());
}

QIcon TrayIconController::appIcon()
{
    // Its nine sizes are drawn once: a copy each for the tray, for the window and for every
    // language change would hold the same pixels several times over.
    if (m_appIcon.isNull()) {
        m_appIcon = wendaroIcon();
    }
    return m_appIcon;
}

QCoro::Task<void> TrayIconController::removeTray()
{
    dropIcon();
    co_return;
}

void TrayIconController::dropIcon()
{
    // Taken off the tray now; deleted on a later turn, as the menu's own click may be what
    // is running now. The icon goes before the menu it shows.
    if (m_icon) {
        m_icon->cleanup();
        disconnect(m_icon.get(), nullptr, this, nullptr);
        m_icon.release()->deleteLater();
    }
    if (m_menu) {
        for (QObject* item : m_menu->children()) {
            disconnect(item, nullptr, this, nullptr);
        }
        m_menu.release()->deleteLater();
    }
}

void TrayIconController::activateMenuEntry(const QString& key)
{
    const std::optional<TrayEntry> entry = enumFromName(TrayEntry {}, key);
    if (!entry) {
        return;
    }
    switch (*entry) {
    case TrayEntry::open:
        m_actions.showWindow();
        break;
    case TrayEntry::close:
        m_actions.quit();
        break;
    }
}

} // namespace wendaro
