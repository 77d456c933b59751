/*
 * Hands an address to the desktop only when it parses strictly and has a scheme.
 */
#include "core/platform/open_url.h"

#include <QDesktopServices>
#include <QUrl>

namespace wendaro {

QCoro::Task<bool> openUrl(QString address)
{
    const QUrl url(address, QUrl::StrictMode);
    co_return url.isValid() && !url.isRelative() && QDesktopServices::openUrl(url);
}

} // namespace wendaro
