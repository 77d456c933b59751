#pragma once

#include <QString>
#include <QStringList>

namespace wendaro {

// The hidden prefixes of the upload receiver's own files. Every host operation treats names
// that begin with them, in any letter case, as absent.
inline constexpr char kTempUploadPrefix[] = ".wendaro-upload-";
inline constexpr char kReplaceBackupPrefix[] = ".wendaro-replace-backup-";

bool isTempUploadName(const QString& name);

// The current time in microseconds since the epoch, "-" and a number that tells apart the
// suffixes made within one microsecond.
QString uniqueTempSuffix();
QString newTempUploadName(); // ".wendaro-upload-<suffix>.part"
QString newReplaceBackupName(); // ".wendaro-replace-backup-<suffix>"

// A relative path inside a shared root, "/"-separated, checked and returned unchanged; throws
// FileHostError "entry-unavailable" for anything that could leave the root or name one of
// the receiver's own files. The empty path is the root folder itself.
QString normalizeRelativePath(const QString& path, bool allowEmpty = true);

// Throws FileHostError "invalid-name" for a name a new entry may not take here or on the
// file systems peers use.
void validateEntryName(const QString& name, bool showHiddenFiles);

// Helpers over normalised relative paths.
QStringList relativePathSegments(const QString& normalizedPath);
QString parentRelativePath(const QString& normalizedPath); // "" at the root
QString lastPathSegment(const QString& path);
QString joinRelativePath(const QString& parentPath, const QString& name);

// The extension of a file name, from its last "." on and including it; a name whose only
// dot is its first character has none.
QString nameExtensionWithDot(const QString& name);

} // namespace wendaro
