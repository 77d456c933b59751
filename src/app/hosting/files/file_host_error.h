#pragma once

#include <exception>
#include <QString>
#include <string>

namespace wendaro {

// The failure of a host file operation: one stable kebab-case code that the files API
// answers with a status and an English message, and that the client turns into a
// translated text.
class FileHostError : public std::exception {
public:
    explicit FileHostError(QString code)
        : m_code(std::move(code))
        , m_what(m_code.toStdString())
    {
    }

    const QString& code() const { return m_code; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_code;
    std::string m_what;
};

// The HTTP status of a code; unknown codes answer 500.
int fileHostErrorStatus(const QString& code);

// The English message of a code; unknown codes answer "The file operation failed".
QString fileHostErrorMessage(const QString& code);

} // namespace wendaro
