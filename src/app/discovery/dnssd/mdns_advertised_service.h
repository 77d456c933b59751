#pragma once

#include "discovery/dnssd/dnssd_service.h"

#include <QStringList>

namespace wendaro {

inline const QString kMdnsServiceType = QStringLiteral("_zelcor-wendarox._tcp");
// The longest "ip4" value: a TXT item holds 255 bytes, and "ip4=" takes four of them.
inline constexpr qsizetype kMaxTxtAddressLength = 251;

// The device name as advertised: as set, or "Wendaro" when it is blank.
QString advertisedServiceName(const QString& deviceName);

// The local IPv4 addresses in order, joined by "," while the text stays within 251
// characters; an address that would pass the limit ends the list. Empty without any.
QString txtAddressList(const QStringList& localIps);

// "v", "fp" and, when there is an address, "ip4", in that order.
DnsSdTxtItems advertisedTxtItems(const QString& fingerprint, const QStringList& localIps);

} // namespace wendaro
