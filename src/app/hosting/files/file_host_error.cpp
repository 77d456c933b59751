#include "hosting/files/file_host_error.h"

#include <QHash>

namespace wendaro {

namespace {

struct ErrorAnswer {
    int status;
    const char* message;
};

const ErrorAnswer kFailedAnswer { 500, "The file operation failed" };

const QHash<QString, ErrorAnswer>& errorAnswers()
{
    static const QHash<QString, ErrorAnswer> answers {
        { QStringLiteral("invalid-name"), { 400, "The name is not allowed" } },
        { QStringLiteral("root-unavailable"), { 404, "Shared root is unavailable" } },
        { QStringLiteral("entry-unavailable"), { 404, "File entry is unavailable" } },
        { QStringLiteral("name-conflict"), { 409, "An item with that name already exists" } },
        { QStringLiteral("entry-busy"), { 409, "The item is busy" } },
        { QStringLiteral("trash-unavailable"), { 409, "Trash or Recycle Bin is unavailable" } },
        { QStringLiteral("session-invalid"), { 409, "The file operation failed" } },
        { QStringLiteral("canceled"), { 409, "The file operation failed" } },
        { QStringLiteral("token-invalid"), { 403, "The file operation failed" } },
        { QStringLiteral("read-only-volume"), { 403, "The destination is read-only" } },
        { QStringLiteral("size-mismatch"), { 422, "Upload size does not match" } },
        { QStringLiteral("insufficient-space"), { 507, "The destination has insufficient space" } },
        { QStringLiteral("write-failed"), kFailedAnswer },
    };
    return answers;
}

} // namespace

int fileHostErrorStatus(const QString& code)
{
    return errorAnswers().value(code, kFailedAnswer).status;
}

QString fileHostErrorMessage(const QString& code)
{
    return QString::fromLatin1(errorAnswers().value(code, kFailedAnswer).message);
}

} // namespace wendaro
