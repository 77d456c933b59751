#include "core/files/file_error_code.h"

#include <gtest/gtest.h>
#include <set>

namespace wendaro {
namespace {

// The names peers send and expect: changing one breaks every host or client of another version.
TEST(FileErrorCode, EveryCodeHasItsWireNameAndReadsBackFromIt)
{
    const std::pair<FileErrorCode, const char*> wire[] = {
        { FileErrorCode::invalidName, "invalid-name" },
        { FileErrorCode::rootUnavailable, "root-unavailable" },
        { FileErrorCode::entryUnavailable, "entry-unavailable" },
        { FileErrorCode::nameConflict, "name-conflict" },
        { FileErrorCode::entryBusy, "entry-busy" },
        { FileErrorCode::trashUnavailable, "trash-unavailable" },
        { FileErrorCode::sessionInvalid, "session-invalid" },
        { FileErrorCode::canceled, "canceled" },
        { FileErrorCode::tokenInvalid, "token-invalid" },
        { FileErrorCode::readOnlyVolume, "read-only-volume" },
        { FileErrorCode::sizeMismatch, "size-mismatch" },
        { FileErrorCode::insufficientSpace, "insufficient-space" },
        { FileErrorCode::writeFailed, "write-failed" },
        { FileErrorCode::readNotAllowed, "read-not-allowed" },
        { FileErrorCode::writeNotAllowed, "write-not-allowed" },
        { FileErrorCode::unpaired, "unpaired" },
        { FileErrorCode::forbidden, "forbidden" },
        { FileErrorCode::rateLimit, "rate-limit" },
        { FileErrorCode::requestTooLarge, "request-too-large" },
        { FileErrorCode::fileHostUnsupported, "file-host-unsupported" },
        { FileErrorCode::networkError, "network-error" },
        { FileErrorCode::treeFailed, "tree-failed" },
        { FileErrorCode::invalidTreeEvent, "invalid-tree-event" },
        { FileErrorCode::incompleteTree, "incomplete-tree" },
    };
    std::set<FileErrorCode> covered;
    for (const auto& [code, name] : wire) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fileErrorCodeName(code), QString::fromLatin1(name));
        EXPECT_EQ(fileErrorCodeFromName(QString::fromLatin1(name)), code);
        covered.insert(code);
    }
    // Every code but `other` is listed above, so none goes out without a name.
    for (int index = 0; index < int(FileErrorCode::other); ++index) {
        EXPECT_TRUE(covered.count(FileErrorCode(index)) == 1) << index;
    }
}

TEST(FileErrorCode, ANameOutsideTheListIsOtherWhichHasNoNameOfItsOwn)
{
    const char* names[]
        = { "quota-exceeded", "", "Name-Conflict", "name-conflict ", "name_conflict", "name" };
    for (const char* name : names) {
        EXPECT_EQ(fileErrorCodeFromName(QString::fromLatin1(name)), FileErrorCode::other)
            << '"' << name << '"';
    }
    EXPECT_TRUE(fileErrorCodeName(FileErrorCode::other).isEmpty());
}

} // namespace
} // namespace wendaro
