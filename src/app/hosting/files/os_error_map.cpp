#include "hosting/files/os_error_map.h"

namespace wendaro {

QString osErrorCodeName(std::optional<int> osErrorCode)
{
    switch (osErrorCode.value_or(-1)) {
    case 5:
    case 13:
    case 32:
        return QStringLiteral("entry-busy");
    case 19:
    case 30:
        return QStringLiteral("read-only-volume");
    case 28:
    case 112:
        return QStringLiteral("insufficient-space");
    default:
        return QStringLiteral("write-failed");
    }
}

FileHostError mapOsError(const FileSystemError& error)
{
    return FileHostError(osErrorCodeName(error.osErrorCode()));
}

} // namespace wendaro
