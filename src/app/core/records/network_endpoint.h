#pragma once

#include "core/records/port_range.h"

#include <QHostAddress>
#include <QString>

namespace wendaro {

// An address as logs, limits and peers name it: dotted IPv4 also when a socket reports it
// IPv4-mapped ("::ffff:192.168.1.4"), any other address in its usual text.
QString addressText(const QHostAddress& address);

// An endpoint as logs and keys write it: "address:port".
QString endpointText(const QString& address, int port);

} // namespace wendaro
