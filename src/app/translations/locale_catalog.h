#pragma once

#include "core/settings/app_locale.h"

#include <QList>

namespace wendaro {

// The interface languages: English is the base and fallback; `locales` in AppLocale order.
struct LocaleCatalog {
    AppLocale baseLocale = AppLocale::en;
    QList<AppLocale> locales;
};

const LocaleCatalog& localeCatalog();

} // namespace wendaro
