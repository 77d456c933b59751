#include "core/paired/favorite_devices_storage.h"

#include "core/identity/certificate_fingerprint.h"
#include "core/json/json_value.h"
#include "core/logging/logger.h"
#include "core/records/stored_record_texts.h"

#include <algorithm>
#include <exception>
#include <QStringList>

namespace wendaro {

namespace {

const Logger kLog(QStringLiteral("FavoriteDevices"));

std::optional<std::pair<FavoriteDevice, JsonValue>> decoded(const QString& text, bool warn)
{
    try {
        const std::optional<JsonValue> object = JsonValue::parseKeepingNumberTexts(text.toUtf8());
        if (!object) {
            throw MappingError(QStringLiteral("decode"), QStringLiteral("(FavoriteDevice)"),
                QStringLiteral("The text is not JSON."));
        }
        return std::pair(fromMap<FavoriteDevice>(*object), *object);
    } catch (const std::exception& error) {
        if (warn) {
            kLog.warning(
                QStringLiteral("Kept a stored paired device that does not decode; it is written back "
                               "as it is"),
                QString::fromUtf8(error.what()));
        }
        return std::nullopt;
    }
}

// The fingerprint an entry that does not decode still states, if any.
QString statedFingerprint(const QString& text)
{
    const std::optional<JsonValue> entry = JsonValue::parse(text.toUtf8());
    const JsonValue* fingerprint = entry ? entry->member(u"fingerprint") : nullptr;
    return fingerprint && fingerprint->isString() ? fingerprint->toString() : QString();
}

const StoredRecordForm<FavoriteDevice>& storedForm()
{
    static const StoredRecordForm<FavoriteDevice> form {
        [](const QString& text) { return decoded(text, false); },
        [](const FavoriteDevice& device) { return QString::fromUtf8(toJsonText(device)); },
        [](const QString&, const JsonValue& object) { return QString::fromUtf8(object.toJsonText()); },
        // A pairing made again under the same fingerprint is a new entry, not a change of the old one.
        [](const FavoriteDevice& device) { return device.id + QLatin1Char(' ') + device.fingerprint; },
    };
    return form;
}

} // namespace

QList<FavoriteDevice> readFavoriteDevices(const PersistenceService& persistence)
{
    const QStringList texts = persistence.readStoredTexts(kFavoriteDevicesKey);
    QList<FavoriteDevice> devices;
    devices.reserve(texts.size());
    for (const QString& text : texts) {
        if (std::optional<std::pair<FavoriteDevice, JsonValue>> device = decoded(text, true)) {
            devices.append(std::move(device->first));
        }
    }
    return devices;
}

QCoro::Task<void> persistFavoriteDevices(
    PersistenceService& persistence, const QList<FavoriteDevice>& devices)
{
    StoredRecordTexts stored
        = storedRecordTexts(devices, persistence.readStoredTexts(kFavoriteDevicesKey, false), storedForm());
    // What this version cannot decode (an entry of a newer version, say) goes back as it
    // stood, after the others, unless the list now holds an entry for its device.
    for (const QString& text : std::as_const(stored.unreadable)) {
        const QString fingerprint = statedFingerprint(text);
        const bool replaced = !fingerprint.isEmpty()
            && std::any_of(devices.begin(), devices.end(), [&fingerprint](const FavoriteDevice& device) {
                   return sameFingerprint(device.fingerprint, fingerprint);
               });
        if (!replaced) {
            stored.texts.append(text);
        }
    }
    co_await persistence.store().writeStringList(QString::fromLatin1(kFavoriteDevicesKey), stored.texts);
}

} // namespace wendaro
