/*
 * Pins down two tables as seen from outside: error code to HTTP status and message, and errno to
 * error code. Together they decide what a client is told when a file operation fails, since the
 * second table yields codes that the first one translates. Both have a fallback for input they do
 * not know.
 */
#include "hosting/files/file_host_error.h"
#include "hosting/files/os_error_map.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace wendaro {
namespace {

TEST(FileHostError, AnswersStatusAndMessageOfEachCode)
{
    struct Case {
        const char* code;
        int status;
        const char* message;
    };
    // Codes without a message of their own share "The file operation failed", whatever their
    // status. The last row is a code the table does not know: it must give 500 and that same
    // general message.
    const Case cases[] = {
        { "invalid-name", 400, "The name is not allowed" },
        { "root-unavailable", 404, "Shared root is unavailable" },
        { "entry-unavailable", 404, "File entry is unavailable" },
        { "name-conflict", 409, "An item with that name already exists" },
        { "entry-busy", 409, "The item is busy" },
        { "trash-unavailable", 409, "Trash or Recycle Bin is unavailable" },
        { "session-invalid", 409, "The file operation failed" },
        { "canceled", 409, "The file operation failed" },
        { "token-invalid", 403, "The file operation failed" },
        { "read-only-volume", 403, "The destination is read-only" },
        { "size-mismatch", 422, "Upload size does not match" },
        { "insufficient-space", 507, "The destination has insufficient space" },
        { "write-failed", 500, "The file operation failed" },
        { "something-new", 500, "The file operation failed" },
    };
    for (const Case& c : cases) {
        const FileHostError error { QString::fromLatin1(c.code) };
        EXPECT_EQ(error.code(), QString::fromLatin1(c.code));
        EXPECT_EQ(fileHostErrorStatus(error.code()), c.status) << c.code;
        EXPECT_EQ(fileHostErrorMessage(error.code()), QString::fromLatin1(c.message)) << c.code;
    }
}

TEST(MapOsError, TranslatesThePlatformsOwnErrorNumbers)
{
    // An error without any number is a valid input and ends in the fallback, write-failed, as do
    // ENOENT and EEXIST.
    const std::pair<std::optional<int>, const char*> cases[] = {
        { EACCES, "entry-busy" },
        { EPERM, "entry-busy" },
        { EBUSY, "entry-busy" },
        { ETXTBSY, "entry-busy" },
        { EROFS, "read-only-volume" },
        { ENOSPC, "insufficient-space" },
        { EDQUOT, "insufficient-space" },
        // Numbers that are busy, read-only or full elsewhere but not here.
        { EIO, "write-failed" },
        { ENODEV, "write-failed" },
        { EHOSTDOWN, "write-failed" },
        { ENOENT, "write-failed" },
        { EEXIST, "write-failed" },
        { std::nullopt, "write-failed" },
    };
    for (const auto& [number, code] : cases) {
        // Text and path are the same for each row, so only the number can decide the result.
        const FileSystemError failure(QStringLiteral("failed"), QStringLiteral("/x"), number);
        // The -1 is just a label in the failure output for the row without a number.
        EXPECT_EQ(mapOsError(failure).code(), QString::fromLatin1(code)) << number.value_or(-1);
    }
}

} // namespace
} // namespace wendaro
