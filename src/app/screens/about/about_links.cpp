#include "screens/about/about_links.h"

// Given by the build (its cache variables of the same names); empty when not set.
#ifndef WENDARO_HOMEPAGE_URL
#define WENDARO_HOMEPAGE_URL ""
#endif
#ifndef WENDARO_TERMS_URL
#define WENDARO_TERMS_URL ""
#endif
#ifndef WENDARO_PRIVACY_URL
#define WENDARO_PRIVACY_URL ""
#endif

namespace wendaro {

AboutLinks builtAboutLinks()
{
    return { QStringLiteral(WENDARO_HOMEPAGE_URL), QStringLiteral(WENDARO_TERMS_URL),
        QStringLiteral(WENDARO_PRIVACY_URL) };
}

} // namespace wendaro
