#pragma once

#include "core/files/file_error_code.h"
#include "core/json/json_value.h"

#include <exception>
#include <QString>
#include <string>

namespace wendaro {

// The failure of a file operation that carries a files API code, from either file source:
// the code (as an enum to branch on, and as the name it has on the wire, kept unchanged for
// names this program does not know), a message and details. A failed call to a paired host
// (RemoteApiException) and a file error of this computer (FileHostError) are its two kinds;
// the screens catch this one type and tell the kinds apart by isLocal().
class FileSourceError : public std::exception {
public:
    // `other` for a name outside the known list; code() still has the name.
    FileErrorCode errorCode() const { return m_errorCode; }
    // The name on the wire.
    const QString& code() const { return m_code; }
    // The host's message; a file error of this computer carries none of its own.
    const QString& message() const { return m_message; }
    // Always a JSON object; empty when the failure carried none.
    const JsonValue& details() const { return m_details; }
    // Raised by this computer's own file operations, not by a call to a paired host.
    bool isLocal() const { return m_local; }
    const char* what() const noexcept override { return m_what.c_str(); }

protected:
    FileSourceError(QString code, QString message, JsonValue details, bool local, std::string what)
        : m_errorCode(fileErrorCodeFromName(code))
        , m_code(std::move(code))
        , m_message(std::move(message))
        , m_details(details.isObject() ? std::move(details) : JsonValue::object())
        , m_local(local)
        , m_what(std::move(what))
    {
    }

private:
    FileErrorCode m_errorCode;
    QString m_code;
    QString m_message;
    JsonValue m_details;
    bool m_local;
    std::string m_what;
};

} // namespace wendaro
