#pragma once

#include "core/persistence/preference_value.h"

#include <QByteArray>
#include <QString>

namespace wendaro {

// The preferences file: one JSON object whose members are the keys, each holding
// {"kind": <kind name>, "value": <value>} so that an integer stays an integer and a double a
// double across a restart.
QByteArray encodePreferences(const PreferenceValues& values);
// Members that are not of that shape are left out, with a warning naming the key.
PreferenceValues decodePreferences(const QByteArray& text, bool* isObject);

// An absent file is an empty store. A file whose text is not a preferences object is
// renamed to "<path>.unreadable" (kept for recovery) and the store starts empty. Throws
// PreferencesStoreError when the file exists but cannot be read or set aside.
PreferenceValues loadPreferencesFile(const QString& path);

// Replaces the file atomically: a temporary file in the same folder, written, flushed to
// disk and renamed over the old one, with mode 0600 (the file holds the private key). A
// missing folder is created with mode 0700. Throws PreferencesStoreError on failure; the
// old file is then left as it was.
void savePreferencesFile(const QString& path, const PreferenceValues& values);

} // namespace wendaro
