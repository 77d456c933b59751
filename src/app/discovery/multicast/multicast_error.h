#pragma once

#include <QString>
#include <stdexcept>

namespace wendaro {

// A failed multicast socket operation; the text is the socket's own description.
class MulticastError : public std::runtime_error {
public:
    explicit MulticastError(const QString& text)
        : std::runtime_error(text.toStdString())
    {
    }

    QString text() const { return QString::fromStdString(what()); }
};

} // namespace wendaro
