#include "core/paired/favorite_devices_storage.h"

#include "core/logging/logger.h"

#include <exception>
#include <QStringList>

namespace wendaro {

QList<FavoriteDevice> readFavoriteDevices(const PersistenceService& persistence)
{
    const QStringList texts = persistence.store()
                                  .readStringList(QString::fromLatin1(kFavoriteDevicesKey))
                                  .value_or(QStringList());
    QList<FavoriteDevice> devices;
    devices.reserve(texts.size());
    for (const QString& text : texts) {
        try {
            devices.append(fromJsonText<FavoriteDevice>(text.toUtf8()));
        } catch (const std::exception& error) {
            Logger("FavoriteDevices")
                .warning(QStringLiteral("Skipped a stored paired device that does not decode"),
                    QString::fromUtf8(error.what()));
        }
    }
    return devices;
}

QCoro::Task<void> persistFavoriteDevices(
    PersistenceService& persistence, const QList<FavoriteDevice>& devices)
{
    QStringList texts;
    texts.reserve(devices.size());
    for (const FavoriteDevice& device : devices) {
        texts.append(QString::fromUtf8(toJsonText(device)));
    }
    co_await persistence.store().writeStringList(QString::fromLatin1(kFavoriteDevicesKey), texts);
}

} // namespace wendaro
