#include "core/paired/favorite_devices_storage.h"

#include "core/identity/certificate_fingerprint.h"
#include "core/json/json_value.h"
#include "core/logging/logger.h"

#include <algorithm>
#include <exception>
#include <QStringList>

namespace wendaro {

namespace {

const Logger kLog(QStringLiteral("FavoriteDevices"));

// The stored texts; a value of another kind reads as none (logged when `warn`).
QStringList storedTexts(const PersistenceService& persistence, bool warn)
{
    const QString key = QString::fromLatin1(kFavoriteDevicesKey);
    try {
        return persistence.store().readStringList(key).value_or(QStringList());
    } catch (const UnreadablePreferenceError&) {
        // Said once, when the file was loaded; the member stays as it is until a save.
        return {};
    } catch (const PreferenceTypeError& error) {
        if (warn) {
            Logger(QStringLiteral("Preferences"))
                .warning(QStringLiteral("Using the default of preference ") + key,
                    QString::fromStdString(error.what()));
        }
        return {};
    }
}

std::optional<FavoriteDevice> decoded(const QString& text, bool warn)
{
    try {
        return fromJsonText<FavoriteDevice>(text.toUtf8());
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

} // namespace

QList<FavoriteDevice> readFavoriteDevices(const PersistenceService& persistence)
{
    const QStringList texts = storedTexts(persistence, true);
    QList<FavoriteDevice> devices;
    devices.reserve(texts.size());
    for (const QString& text : texts) {
        if (std::optional<FavoriteDevice> device = decoded(text, true)) {
            devices.append(std::move(*device));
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
    // What this version cannot decode (an entry of a newer version, say) goes back as it
    // stood, after the others, unless the list now holds an entry for its device.
    for (const QString& text : storedTexts(persistence, false)) {
        if (decoded(text, false)) {
            continue;
        }
        const QString fingerprint = statedFingerprint(text);
        const bool replaced = !fingerprint.isEmpty()
            && std::any_of(devices.begin(), devices.end(), [&fingerprint](const FavoriteDevice& device) {
                   return sameFingerprint(device.fingerprint, fingerprint);
               });
        if (!replaced) {
            texts.append(text);
        }
    }
    co_await persistence.store().writeStringList(QString::fromLatin1(kFavoriteDevicesKey), texts);
}

} // namespace wendaro
