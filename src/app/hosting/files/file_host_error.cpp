/*
 * Gives the HTTP status and the English message for the code name of a failed file operation. Both
 * functions turn the name into a FileErrorCode and ask the same switch, so status and message
 * cannot drift apart: "root-unavailable" gives 404 with "Shared root is unavailable".
 */
#include "hosting/files/file_host_error.h"

namespace wendaro {

namespace {

// The message points to a string literal, so an answer can be copied and outlive the call that
// made it.
struct ErrorAnswer {
    int status;
    const char* message;
};

const ErrorAnswer kFailedAnswer { 500, "The file operation failed" };

ErrorAnswer errorAnswer(FileErrorCode code)
{
    switch (code) {
    case FileErrorCode::invalidName:
        return { 400, "The name is not allowed" };
    case FileErrorCode::rootUnavailable:
        return { 404, "Shared root is unavailable" };
    case FileErrorCode::entryUnavailable:
        return { 404, "File entry is unavailable" };
    case FileErrorCode::nameConflict:
        return { 409, "An item with that name already exists" };
    case FileErrorCode::entryBusy:
        return { 409, "The item is busy" };
    case FileErrorCode::trashUnavailable:
        return { 409, "Trash or Recycle Bin is unavailable" };
    // These two share the general message but answer 409, so only the status sets them apart from
    // a 500.
    case FileErrorCode::sessionInvalid:
    case FileErrorCode::canceled:
        return { 409, "The file operation failed" };
    case FileErrorCode::tokenInvalid:
        return { 403, "The file operation failed" };
    case FileErrorCode::readOnlyVolume:
        return { 403, "The destination is read-only" };
    case FileErrorCode::sizeMismatch:
        return { 422, "Upload size does not match" };
    case FileErrorCode::insufficientSpace:
        return { 507, "The destination has insufficient space" };
    default:
        // write-failed, the codes no host file operation raises, and names outside the list.
        return kFailedAnswer;
    }
}

} // namespace

int fileHostErrorStatus(const QString& code)
{
    return errorAnswer(fileErrorCodeFromName(code)).status;
}

QString fileHostErrorMessage(const QString& code)
{
    // Decoded as Latin-1, so a new message must stay within that character set.
    return QString::fromLatin1(errorAnswer(fileErrorCodeFromName(code)).message);
}

} // namespace wendaro
