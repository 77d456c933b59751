#pragma once

#include "core/files/file_error_code.h"
#include "core/files/file_source_error.h"

#include <exception>
#include <optional>
#include <QString>

namespace wendaro {

// A failure the browser shows, told apart the way its texts are: a paired host's answer
// (its code and message), a file error of this computer (its code), or anything else (the
// generic error text; its detail belongs in the log).
struct BrowserFailure {
    enum class Kind { remote, local, other };

    Kind kind = Kind::other;
    FileErrorCode code = FileErrorCode::other;
    QString text;
    // The file source's failure; none for any other.
    std::optional<FileSourceError> error;

    // Must be called with a live exception; an exception of no known type gives `other`.
    static BrowserFailure from(const std::exception_ptr& error);

    // The text of the error snack bar: the host's message, the local code, the generic text.
    QString snackBarText() const { return text; }
};

// The text the page shows in place of a folder it could not list.
QString listingErrorMessage(const BrowserFailure& failure, const QString& sourceName);

} // namespace wendaro
