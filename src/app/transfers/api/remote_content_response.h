#pragma once

#include "core/files/pull_stream.h"

#include <memory>
#include <optional>
#include <QString>

namespace wendaro {

// An opened file of a host: the body still unread, with what the headers said of it.
struct RemoteContentResponse {
    std::unique_ptr<ByteStream> body;
    std::optional<qint64> contentLength;
    std::optional<QString> mediaType; // the content type without its parameters
};

} // namespace wendaro
