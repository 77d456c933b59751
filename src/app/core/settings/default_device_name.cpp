/*
 * Names this computer by its trimmed host name, or a fixed text when blank.
 */
#include "core/settings/default_device_name.h"

#include <QSysInfo>

namespace wendaro {

QString defaultDeviceName()
{
    const QString host = QSysInfo::machineHostName().trimmed();
    return host.isEmpty() ? QStringLiteral("My Device") : host;
}

} // namespace wendaro
