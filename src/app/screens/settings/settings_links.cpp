#include "screens/settings/settings_links.h"

// Given by the build (its cache variables of the same names); empty when not set.
#ifndef WENDARO_FEEDBACK_URL
#define WENDARO_FEEDBACK_URL ""
#endif
#ifndef WENDARO_PRODUCT_URL
#define WENDARO_PRODUCT_URL ""
#endif

namespace wendaro {

SettingsLinks builtSettingsLinks()
{
    return { QStringLiteral(WENDARO_FEEDBACK_URL), QStringLiteral(WENDARO_PRODUCT_URL) };
}

} // namespace wendaro
