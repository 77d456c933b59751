#pragma once

#include "hosting/http/http_request.h"

#include <optional>
#include <qcoro/qcorotask.h>
#include <QString>
#include <stdexcept>

namespace wendaro {

inline constexpr qsizetype kMaxRequestUriLength = 8192; // UTF-16 code units of the full URI
inline constexpr qint64 kMaxLimitedBodyBytes = 65536;

// A body that is not UTF-8; no check turns it into an answer, so it is answered 500.
class BodyEncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether the full requested URI (scheme, host, port, path and query) is longer than 8192
// characters; such a request is answered uriTooLongResponse().
bool isUriTooLong(const HttpRequest& request);

// The body as text, or nothing when it is larger than 65536 bytes: at once when the
// declared length says so (nothing is read), else as soon as the bytes read pass the limit
// (the rest stays unread). Throws BodyEncodingError for a body that is not UTF-8, and
// RequestBodyError when the body cannot be received.
QCoro::Task<std::optional<QString>> readLimitedBody(HttpRequest& request);

} // namespace wendaro
