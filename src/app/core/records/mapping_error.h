#pragma once

#include <QString>
#include <stdexcept>

namespace wendaro {

// A failed record mapping. Its text names the operation, the path of types and keys and
// the cause: "Failed to decode (PairDto).info(RegisterDto).alias: Parameter alias is missing."
class MappingError : public std::runtime_error {
public:
    MappingError(const QString& operation, const QString& path, const QString& cause)
        : std::runtime_error((
            QStringLiteral("Failed to ") + operation + QLatin1Char(' ') + path + QStringLiteral(": ") + cause)
                                 .toStdString())
        , m_operation(operation)
        , m_path(path)
        , m_cause(cause)
    {
    }

    QString message() const { return QString::fromStdString(what()); }
    // "decode" or "encode".
    const QString& operation() const { return m_operation; }
    const QString& path() const { return m_path; }
    const QString& cause() const { return m_cause; }

private:
    QString m_operation;
    QString m_path;
    QString m_cause;
};

} // namespace wendaro
