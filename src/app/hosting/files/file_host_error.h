#pragma once

#include "core/files/file_source_error.h"

#include <QString>

namespace wendaro {

// The failure of a host file operation: one stable kebab-case code that the files API
// answers with a status and an English message, and that the client turns into a
// translated text. It carries no message of its own.
class FileHostError : public FileSourceError {
public:
    explicit FileHostError(QString code)
        : FileSourceError(code, {}, JsonValue::object(), true, code.toStdString())
    {
    }
    explicit FileHostError(FileErrorCode code)
        : FileHostError(fileErrorCodeName(code))
    {
    }
};

// The HTTP status of a code; unknown codes answer 500.
int fileHostErrorStatus(const QString& code);

// The English message of a code; unknown codes answer "The file operation failed".
QString fileHostErrorMessage(const QString& code);

} // namespace wendaro
