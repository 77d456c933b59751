#pragma once

#include "core/enums/api_route.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <utility>

namespace wendaro {

struct Device;

using QueryParameters = QList<std::pair<QString, QString>>;

// "https://" + host + ":" + port + the route's path.
QString peerBaseUrl(ApiRoute route, const QString& host, int port);

// The route on the device's address and port. Every query value is percent-encoded except
// the unreserved characters, so "+", "&", "=" and the like arrive as they were.
QUrl apiUrl(ApiRoute route, const Device& device, const QueryParameters& query = {});
QUrl apiUrl(ApiRoute route, const QString& host, int port, const QueryParameters& query = {});

} // namespace wendaro
