#pragma once

#include "core/persistence/persistence_service.h"

#include <functional>
#include <memory>
#include <QCoro/QCoroTask>
#include <stdexcept>

namespace wendaro {

inline constexpr char kVersionKey[] = "version";
inline constexpr qint64 kPreferencesVersion = 1;

class PreferencesInitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A new store gets "version", the default accent colour and "welcome_completed" false; a
// store from before the welcome flow existed gets "welcome_completed" true, so that its
// user is not shown the welcome pages.
QCoro::Task<void> writeFirstRunValues(PreferencesStore& store);

// What the start-up does with the store as soon as it is open, before anything is written
// to it (the start-up applies the stored interface language there).
using StoreOpenedStep = std::function<QCoro::Task<void>(const PreferencesStore& store)>;

// Opens the store (the default place when `filePath` is empty), runs `onOpened` on it when
// given, writes the first-run values, gives the store a device identity when it lacks one
// and a device name when "alias" is absent. The store keeps `lock`, the process's claim on
// the profile, for as long as it exists.
QCoro::Task<std::shared_ptr<PersistenceService>> initPersistence(QString filePath, StoreOpenedStep onOpened,
    std::function<QString()> defaultDeviceName, std::unique_ptr<ProfileLock> lock = {});

} // namespace wendaro
