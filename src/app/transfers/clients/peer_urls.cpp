/*
 * Builds the https address of a route on a peer, as text or as a QUrl; the Device overload hands
 * its address and port to the host one.
 */
#include "transfers/clients/peer_urls.h"

#include "core/records/device.h"

namespace wendaro {

QString peerBaseUrl(ApiRoute route, const QString& host, int port)
{
    return QStringLiteral("https://") + host + QLatin1Char(':') + QString::number(port) + apiRoutePath(route);
}

QUrl apiUrl(ApiRoute route, const QString& host, int port, const QueryParameters& query)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPort(port);
    url.setPath(apiRoutePath(route));
    if (!query.isEmpty()) {
        // QUrl would leave a "+" in a query as it is, so keys and values are encoded here first:
        // "a+b" becomes "a%2Bb".
        QByteArray text;
        for (const auto& [key, value] : query) {
            if (!text.isEmpty())
                text += '&';
            text += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
        }
        url.setQuery(QString::fromLatin1(text), QUrl::StrictMode);
    }
    return url;
}

QUrl apiUrl(ApiRoute route, const Device& device, const QueryParameters& query)
{
    return apiUrl(route, device.ip, device.port, query);
}

} // namespace wendaro
