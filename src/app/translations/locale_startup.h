#pragma once

#include "core/persistence/preferences_store.h"
#include "translations/locale_settings.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace wendaro {

// Start-up, right after the preferences store opens: the stored "locale" tag becomes the
// interface language, or, without one, the device's languages are followed. A language that
// cannot be loaded is logged and the interface stays in English.
QCoro::Task<AppLocale> applyStoredLocale(const PreferencesStore& store, LocaleSettings& settings);

// The languages whose plural rule start-up registers, in AppLocale order; the others are
// loaded when first needed.
QList<AppLocale> localesWithStartupPluralRule();

// Start-up: registers for each of those languages the runtime's rule of its own language,
// one after the other (which loads each of them); a language that cannot be loaded is
// logged and left out.
QCoro::Task<void> registerPluralRules(LocaleSettings& settings);

} // namespace wendaro
