/*
 * Builds the language catalog on first use and shares it.
 */
#include "translations/locale_catalog.h"

namespace wendaro {

const LocaleCatalog& localeCatalog()
{
    static const LocaleCatalog catalog { AppLocale::en, allAppLocales() };
    return catalog;
}

} // namespace wendaro
