#pragma once

#include <QString>
#include <stdexcept>

namespace wendaro {

// The system did not move an item to the trash; the host file operations answer it as
// their own "trash-unavailable".
class TrashUnavailableError : public std::runtime_error {
public:
    TrashUnavailableError()
        : std::runtime_error("trash-unavailable")
    {
    }
    static QString code() { return QStringLiteral("trash-unavailable"); }
};

} // namespace wendaro
