#include "hosting/files/os_error_map.h"

#include <cerrno>

namespace wendaro {

namespace {

FileErrorCode osErrorFileCode(std::optional<int> osErrorCode)
{
    if (!osErrorCode) {
        return FileErrorCode::writeFailed;
    }
    switch (*osErrorCode) {
    // Refused access, or an entry another program holds.
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
        return FileErrorCode::entryBusy;
    case EROFS:
        return FileErrorCode::readOnlyVolume;
    // A full quota is a full volume to the user it applies to.
    case ENOSPC:
    case EDQUOT:
        return FileErrorCode::insufficientSpace;
    default:
        return FileErrorCode::writeFailed;
    }
}

} // namespace

QString osErrorCodeName(std::optional<int> osErrorCode)
{
    return fileErrorCodeName(osErrorFileCode(osErrorCode));
}

FileHostError mapOsError(const FileSystemError& error)
{
    if (error.isDescriptorShortage()) {
        throw error;
    }
    return FileHostError(osErrorFileCode(error.osErrorCode()));
}

} // namespace wendaro
