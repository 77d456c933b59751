#pragma once

#include "core/json/json_value.h"
#include "core/persistence/preference_value.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace wendaro {

// Members of the file that this version cannot read (a kind a newer version added, or a
// value that does not fit its kind), each kept as it stood so that every save writes it
// back unchanged.
using UnreadableMembers = QMap<QString, JsonValue>;

// Members this version reads only in part: a list of texts holding elements of another
// kind, or a member with more in it than its kind and value (a newer version's); and members
// written otherwise than this version writes their value (a number as 1.50, -0 or 1e400, an
// integer beyond 64 bits). Each is kept as it stood, beside the value this version read of it.
using PartlyReadMembers = QMap<QString, JsonValue>;

// What a preferences file holds.
struct PreferencesContent {
    PreferenceValues values;
    UnreadableMembers unreadable;
    PartlyReadMembers partlyRead;
};

// The preferences file: one JSON object whose members are the keys, each holding
// {"kind": <kind name>, "value": <value>} so that an integer stays an integer and a double a
// double across a restart. The members are written in the order of their keys. A member read
// only in part is written back as it stood while its value is still the one read from it;
// once changed, the new value is written over it, and a list keeps the elements of other
// kinds after its texts.
QByteArray encodePreferences(const PreferencesContent& content);
// Members that are not of that shape are kept aside in `unreadable`, and members read only in
// part in `partlyRead` too, each with a warning naming the key. Numbers keep the text they
// were read as, so that a member kept as it stood is written back byte for byte.
PreferencesContent decodePreferences(const QByteArray& text, bool* isObject);

// An absent file is an empty store. A file whose text is not a preferences object is
// renamed to "<path>.unreadable-<local time>" (kept for recovery beside the earlier ones)
// and the store starts empty. Throws PreferencesStoreError when the file exists but cannot
// be read or set aside.
PreferencesContent loadPreferencesFile(const QString& path);
// The same without changing anything on disk: a file that is not a preferences object
// reads as empty. For a process that does not own the profile.
PreferencesContent peekPreferencesFile(const QString& path);

// The name under which a rescue copy of the file at `path` is kept: "<path>.unreadable-"
// and the local time to the millisecond, with "-<n>" added while that name is taken.
QString rescueCopyName(const QString& path);

// Creates the folder of the file (and its missing parents); the folder itself with mode
// 0700. Throws PreferencesStoreError on failure.
void ensurePreferencesFolder(const QString& path);

// Replaces the file atomically: a temporary file in the same folder, written, flushed to
// disk and renamed over the old one, with mode 0600 (the file holds the private key). A
// missing folder is created with mode 0700. Throws PreferencesStoreError on failure; the
// old file is then left as it was.
void savePreferencesFile(const QString& path, const PreferencesContent& content);

// The temporary copies a write leaves beside the file at `path` when the process ends in the
// middle of it (whole copies, private key included). Only the profile's holder may remove
// them: another process's write may be under way.
void removeLeftoverTemporaryCopies(const QString& path);

} // namespace wendaro
