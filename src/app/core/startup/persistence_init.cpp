/*
 * Opens the preferences store, fills in what a usable profile needs and wraps it in a
 * PersistenceService. The order matters: onOpened must see the store as it was on disk, before the
 * first-run values change it.
 */
#include "core/startup/persistence_init.h"

#include "core/identity/security_context_store.h"
#include "core/persistence/preference_keys.h"
#include "core/persistence/profile_lock.h"

namespace wendaro {

QCoro::Task<void> writeFirstRunValues(PreferencesStore& store)
{
    const QString version = QString::fromLatin1(kVersionKey);
    const QString welcome = QString::fromLatin1(kWelcomeCompletedKey);
    if (!store.contains(version)) {
        co_await store.writeInt(version, kPreferencesVersion);
        // Written only along with the version key, so a colour the user later unsets is not put
        // back at the next start.
        co_await store.writeInt(QString::fromLatin1(kPrimaryColorKey), qint64(kDefaultPrimaryColor.argb));
        co_await store.writeBool(welcome, false);
    } else if (!store.contains(welcome)) {
        co_await store.writeBool(welcome, true);
    }
}

QCoro::Task<std::shared_ptr<PersistenceService>> initPersistence(QString filePath, StoreOpenedStep onOpened,
    std::function<QString()> defaultDeviceName, std::unique_ptr<ProfileLock> lock)
{
    std::optional<PreferencesStore> opened;
    // Only a failure to open becomes PreferencesInitError; exceptions from the later steps pass
    // through unchanged.
    try {
        opened = PreferencesStore::open(filePath, std::move(lock));
    } catch (const std::exception& error) {
        throw PreferencesInitError(
            std::string("The preferences store cannot be initialised: ") + error.what());
    }
    PreferencesStore store = *opened;
    if (onOpened) {
        auto opening = onOpened(store);
        co_await opening;
    }
    co_await writeFirstRunValues(store);
    co_await ensureSecurityContext(store);
    // Tested apart from the version key, so an older store without a name gets one too.
    if (!store.contains(QString::fromLatin1(kAliasKey))) {
        co_await store.writeString(QString::fromLatin1(kAliasKey), defaultDeviceName());
    }
    co_return std::make_shared<PersistenceService>(store);
}

} // namespace wendaro
