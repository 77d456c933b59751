#pragma once

#include <optional>
#include <QString>

namespace wendaro {

// The MIME type that a file name's extension stands for; none when the extension is
// unknown or missing (the generic binary type counts as none).
std::optional<QString> mimeTypeForFileName(const QString& name);

} // namespace wendaro
