#pragma once

#include "core/enums/device_type.h"

#include <optional>
#include <QDateTime>
#include <QString>

namespace wendaro {

// "—" without a count; bytes below 1 KB; else KB to TB with two decimals below 10 and one
// from 10 on (TB is the largest unit, so very large counts read as thousands of TB).
QString formatBytes(std::optional<qint64> bytes);

// The local short numeric date and the hour and minute, in the interface language (or in
// the language of `localeTag` when one is given).
QString formatDateTime(const QDateTime& time, const QString& localeTag = {});

// The translated label of the kind of device ("Mac", "This Device", ...).
QString deviceTypeLabel(DeviceType type);

} // namespace wendaro
