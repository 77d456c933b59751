#pragma once

#include <QString>
#include <stdexcept>

namespace wendaro {

// A failure of this computer's files while downloading or saving.
class LocalFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A name that is safe as one file name here: the last path component, with the characters
// that file systems refuse (< > : " / \ | ? * and controls) replaced by "_"; an empty
// result, "." and ".." become "file".
QString safeLocalFileName(const QString& name);

// The name split before its extension's dot; a leading dot starts no extension, so
// ".bashrc" has none and ".config.json" has ".json".
struct FileNameParts {
    QString stem;
    QString extension; // with its dot; empty when none
};
FileNameParts splitFileName(const QString& name);

// A free path in the folder for a file of that name: the safe name, else stem-2.ext up to
// stem-10000.ext; a name is taken when the file or its ".part" exists. Throws
// LocalFileError "Could not create a unique local file name". Blocking.
QString uniqueLocalFileName(const QString& folder, const QString& name);

} // namespace wendaro
