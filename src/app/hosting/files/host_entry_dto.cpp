/*
 * Turns what the disk says about an entry into the record sent to peers, and decides which entries
 * a listing reports. entryDtoFor reads the status itself and throws for an unfit entry, whereas
 * listedEntryStatus answers nothing for one, so that a listing can go on; its status can then be
 * given to fileEntryDtoFromStatus.
 */
#include "hosting/files/host_entry_dto.h"

#include "core/files/mime_type.h"
#include "hosting/files/file_host_error.h"
#include "hosting/files/file_system_error.h"
#include "hosting/files/host_paths.h"

namespace wendaro {

FileEntryDto fileEntryDtoFromStatus(
    const QString& rootId, const QString& parentPath, const QString& name, const EntryStatus& status)
{
    const QString relativePath = joinRelativePath(parentPath, name);
    if (status.type == EntryType::directory) {
        return FileEntryDto(rootId, relativePath, name, FileEntryKind::directory, QString(), std::nullopt,
            status.modifiedMs(), std::nullopt);
    }
    // The text after the last dot, as nameExtensionWithDot finds it, without the dot.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "a.tar.gz" has its last dot at 5 and gives "gz". ".profile" (dot at 0) and "README" (-1)
    // have no extension, and "notes." gives an empty one too.
    const QString extension = dot <= 0 ? QString() : name.sliced(dot + 1);
    return FileEntryDto(rootId, relativePath, name, FileEntryKind::file, extension, status.sizeBytes,
        status.modifiedMs(), mimeTypeForFileName(name));
}

FileEntryDto entryDtoFor(
    const SharedRoot& root, const QString& parentPath, const HostFolder& folder, const QString& name)
{
    const std::optional<EntryStatus> status = folder.statusOf(name);
    if (!status || (status->type != EntryType::file && status->type != EntryType::directory)) {
        throw FileHostError(FileErrorCode::entryUnavailable);
    }
    return fileEntryDtoFromStatus(root.id, parentPath, name, *status);
}

std::optional<EntryStatus> listedEntryStatus(
    const HostFolder& folder, const QString& name, const QSet<QString>& hiddenNames, bool showHiddenFiles)
{
    // Applies even when hidden files are shown. The tests by name come before statusOf, so a
    // skipped name costs no status read.
    if (isTempUploadName(name)) {
        return std::nullopt;
    }
    if (!showHiddenFiles && (name.startsWith(QLatin1Char('.')) || hiddenNames.contains(name))) {
        return std::nullopt;
    }
    try {
        std::optional<EntryStatus> status = folder.statusOf(name);
        if (status && (status->type == EntryType::file || status->type == EntryType::directory)) {
            return status;
        }
    } catch (const FileSystemError&) {
        // An entry that cannot be read is left out, not a failure of the whole listing.
    }
    return std::nullopt;
}

} // namespace wendaro
