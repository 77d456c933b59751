#include "hosting/files/os_error_map.h"

#include <cerrno>

namespace wendaro {

QString osErrorCodeName(std::optional<int> osErrorCode)
{
    if (!osErrorCode) {
        return QStringLiteral("write-failed");
    }
    switch (*osErrorCode) {
    // Refused access, or an entry another program holds.
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("entry-busy");
    case EROFS:
        return QStringLiteral("read-only-volume");
    // A full quota is a full volume to the user it applies to.
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("insufficient-space");
    default:
        return QStringLiteral("write-failed");
    }
}

FileHostError mapOsError(const FileSystemError& error)
{
    if (error.isDescriptorShortage()) {
        throw error;
    }
    return FileHostError(osErrorCodeName(error.osErrorCode()));
}

} // namespace wendaro
