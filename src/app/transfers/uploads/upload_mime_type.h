#pragma once

#include <optional>
#include <QString>

namespace wendaro {

// The MIME type that a file name's extension stands for; none when the extension is
// unknown or missing (the generic binary type counts as none). One definition serves uploads
// and downloads alike: the one beside the local file names.
std::optional<QString> mimeTypeForFileName(const QString& name);

} // namespace wendaro
