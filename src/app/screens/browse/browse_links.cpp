/*
 * Holds the guide's address as a literal, empty unless the build defines it.
 */
#include "screens/browse/browse_links.h"

#ifndef WENDARO_GUIDE_URL
#define WENDARO_GUIDE_URL ""
#endif

namespace wendaro {

QString builtGuideUrl()
{
    return QStringLiteral(WENDARO_GUIDE_URL);
}

} // namespace wendaro
