#pragma once

#include "discovery/dnssd/dnssd_service.h"

#include <QByteArray>
#include <QMap>

namespace wendaro {

// The TXT record bytes of the items, in their order; throws DnsSdError when an item does not
// fit (a key with "=", or more than 255 bytes for key, "=" and value).
QByteArray encodeTxtRecord(const DnsSdTxtItems& items);

// The attributes of TXT record bytes as UTF-8 texts; a key without a value reads as empty.
QMap<QString, QString> decodeTxtRecord(const QByteArray& record);

} // namespace wendaro
