#pragma once

#include "core/files/pull_stream.h"

#include <memory>
#include <optional>
#include <QtGlobal>

namespace wendaro {

// The content of one file as it is read.
struct FileContentStream {
    std::unique_ptr<ByteStream> chunks;
    std::optional<qint64> length; // none when the source does not know it
};

} // namespace wendaro
