#pragma once

#include <QString>
#include <stdexcept>

namespace wendaro {

// A programming error in an argument: which argument and what was expected of it.
class InvalidArgumentError : public std::invalid_argument {
public:
    InvalidArgumentError(const QString& argumentName, const QString& message)
        : std::invalid_argument(
            (QStringLiteral("Invalid argument (") + argumentName + QStringLiteral("): ") + message)
                .toStdString())
        , m_argumentName(argumentName)
        , m_message(message)
    {
    }

    const QString& argumentName() const { return m_argumentName; }
    const QString& message() const { return m_message; }

private:
    QString m_argumentName;
    QString m_message;
};

} // namespace wendaro
