#include "screens/app/tray_icon_controller.h"

#include "core/enums/tray_entry.h"
#include "core/logging/logger.h"
#include "translations/locale_settings.h"

#include <QPainter>
#include <QPainterPath>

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
    : QObject(parent)
    , m_actions(std::move(actions))
{
}

bool TrayIconController::isSystemTrayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIconController::initTray()
{
    try {
        dropIcon();
        const auto translations = currentTranslations();
        m_menu = std::make_unique<QMenu>();
        const QString labels[] = { translations->tray().show(), translations->tray().quit() };
        for (TrayEntry entry : { TrayEntry::open, TrayEntry::close }) {
            QAction* action = m_menu->addAction(labels[int(entry)]);
            const QString key = enumName(entry);
            action->setData(key);
            connect(action, &QAction::triggered, this, [this, key] { activateMenuEntry(key); });
        }
        m_icon = std::make_unique<QSystemTrayIcon>(appIcon());
        m_icon->setContextMenu(m_menu.get());
        m_icon->setToolTip(translations->appName());
        connect(m_icon.get(), &QSystemTrayIcon::activated, this, &TrayIconController::onActivated);
        m_icon->show();
    } catch (const std::exception& error) {
        kLog.warning(QStringLiteral("Failed to init tray"), QString::fromUtf8(error.what()));
    }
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
    // The menu's own click may be what is running now: delete on a later turn.
    if (m_icon) {
        m_icon->hide();
        m_icon.release()->deleteLater();
    }
    if (m_menu) {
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

void TrayIconController::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    // The context menu opens on its own for the right button.
    if (reason == QSystemTrayIcon::Trigger) {
        m_actions.toggleWindow();
    }
}

} // namespace wendaro
