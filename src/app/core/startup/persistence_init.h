#pragma once

#include "core/persistence/persistence_service.h"

#include <functional>
#include <memory>
#include <QCoro/QCoroTask>
#include <stdexcept>

namespace wendaro {

class LocaleSettings;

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

// Opens the store (the default place when `filePath` is empty), applies the stored
// interface language, writes the first-run values, gives the store a device identity when
// it lacks one and a device name when "alias" is absent.
QCoro::Task<std::shared_ptr<PersistenceService>> initPersistence(
    QString filePath, LocaleSettings& locales, std::function<QString()> defaultDeviceName);

} // namespace wendaro
