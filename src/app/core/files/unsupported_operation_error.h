#pragma once

#include <QString>
#include <stdexcept>

namespace wendaro {

// An operation this kind of file source cannot do at all; nothing was attempted.
class UnsupportedOperationError : public std::runtime_error {
public:
    explicit UnsupportedOperationError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace wendaro
