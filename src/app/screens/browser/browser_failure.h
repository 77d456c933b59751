#pragma once

#include <exception>
#include <QString>

namespace wendaro {

// A failure the browser shows, told apart the way its texts are: a paired host's answer
// (its code and message), a file error of this computer (its code), or anything else (the
// generic error text; its detail belongs in the log).
struct BrowserFailure {
    enum class Kind { remote, local, other };

    Kind kind = Kind::other;
    QString code;
    QString text;

    // Must be called with a live exception; an exception of no known type gives `other`.
    static BrowserFailure from(const std::exception_ptr& error);

    // The text of the error snack bar: the host's message, the local code, the generic text.
    QString snackBarText() const { return text; }
};

// The text the page shows in place of a folder it could not list.
QString listingErrorMessage(const BrowserFailure& failure, const QString& sourceName);

} // namespace wendaro
