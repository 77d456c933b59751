#pragma once

#include "core/settings/app_locale.h"

#include <QList>
#include <QLocale>

namespace wendaro {

// The toolkit's locale of an interface language: its language and script. (QLocale fills in
// the likely country itself; the interface languages have none.)
QLocale toolkitLocale(AppLocale locale);

// The 22 interface languages as toolkit locales, in AppLocale order.
QList<QLocale> supportedLocales();

} // namespace wendaro
