/*
 * Turns the launch arguments and the shell's host into a wired session, or into null when another
 * process takes over. It is one coroutine: each awaited step finishes before the next begins,
 * while the event loop keeps running. The profile lock gates everything that touches stored data,
 * and the persistence opened under it feeds both the session and the provider container. Failures
 * leave as exceptions, which the awaiting caller turns into an exit code.
 */
#include "app_entry/app_startup.h"

#include "app_entry/app_wiring.h"
#include "core/identity/device_info.h"
#include "core/logging/logger.h"
#include "core/persistence/profile_lock.h"
#include "core/startup/download_sessions.h"
#include "core/startup/dynamic_colors_detection.h"
#include "core/startup/launch_args.h"
#include "core/startup/persistence_init.h"
#include "hosting/server/server_notifier.h"
#include "screens/app/single_instance_show.h"
#include "translations/locale_settings.h"
#include "translations/locale_startup.h"

#include <QPixmapCache>
#include <QSysInfo>

namespace wendaro {

namespace {

// QPixmapCache counts in KiB, so 128 * 1024 is 128 MiB.
constexpr int kImageCacheLimitKiB = 128 * 1024;

DeviceInfo readDeviceRawInfo()
{
    return DeviceInfo { platformDeviceType(), QSysInfo::prettyProductName() };
}

} // namespace

// The arguments are held by value in the coroutine frame, so they stay valid across every
// suspension.
QCoro::Task<std::unique_ptr<AppSession>> startup(
    QStringList arguments, ShellHost host, StartupOptions options)
{
    setRootLevel(rootLevelForArguments(arguments));
    // One process at a time fills and writes a profile: a start beside one that holds it
    // hands over without writing anything.
    const QString preferencesPath
        = options.preferencesPath.isEmpty() ? PreferencesStore::defaultFilePath() : options.preferencesPath;
    std::unique_ptr<ProfileLock> profileLock = ProfileLock::tryTake(preferencesPath);
    if (!profileLock) {
        auto handingOver = handOverToProfileHolder(preferencesPath);
        profileLock = co_await handingOver;
        // The hand-over can also end with the lock in hand, and this process then starts normally;
        // only a null lock ends it here.
        if (!profileLock) {
            co_return std::unique_ptr<AppSession>();
        }
    }
    StoreOpenedStep applyLocale = [](const PreferencesStore& store) -> QCoro::Task<void> {
        co_await applyStoredLocale(store, localeSettings());
    };
    // Ownership of the lock moves on with this call; profileLock is empty afterwards.
    auto initialising
        = initPersistence(preferencesPath, std::move(applyLocale), defaultDeviceName, std::move(profileLock));
    std::shared_ptr<PersistenceService> persistence = co_await initialising;
    co_await registerPluralRules(localeSettings());

    if (co_await singleInstanceShow(*persistence)) {
        co_return std::unique_ptr<AppSession>();
    }
    auto session = std::make_unique<AppSession>(host, persistence, arguments);
    session->prepareWindow(isStartAtLogin(arguments));

    startDownloadSessionsCleanup();
    QPixmapCache::setCacheLimit(kImageCacheLimitKiB);

    // Gathered in full before buildContainer, which takes the whole list at once.
    std::vector<ProviderOverride> startValues;
    startValues.push_back(persistenceProvider.overrideWithValue(persistence));
    startValues.push_back(
        deviceRawInfoProvider.overrideWithValue(std::make_shared<DeviceInfo>(readDeviceRawInfo())));
    startValues.push_back(launchArgsProvider.overrideWithValue(std::make_shared<QStringList>(arguments)));
    const OptionalDynamicColors dynamicColors = co_await detectDynamicColors();
    startValues.push_back(
        dynamicColorsProvider.overrideWithValue(std::make_shared<OptionalDynamicColors>(dynamicColors)));
    session->buildContainer(std::move(startValues));
    // Must precede wireApplication, which dereferences the session's navigator and snack bar.
    session->makeScreenServices();
    wireApplication(*session);
    if (!session->runAppView()) {
        // Unwinding destroys the local session, so the caller never receives a half-started one.
        throw std::runtime_error("The application view cannot be loaded");
    }
    co_return session;
}

} // namespace wendaro
