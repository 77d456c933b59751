/*
 * Translates file error codes to their wire names and back through a single compile-time table. A
 * code finds its name by direct index, a name finds its code by linear search. The code other has
 * no row: its value sets the table's size, so it yields an empty string, and a name that is not in
 * the table reads as other.
 */
#include "core/files/file_error_code.h"

#include <array>
#include <utility>

namespace wendaro {
namespace {

using NamedCode = std::pair<FileErrorCode, const char*>;

// The one table of wire names, in the order of the enum.
constexpr std::array<NamedCode, std::size_t(FileErrorCode::other)> kNames { {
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
} };

// Also catches a forgotten row: the array's unfilled last element is value-initialized to code 0,
// which does not match its index, 23 in a table of 24.
constexpr bool inEnumOrder()
{
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (std::size_t(kNames[i].first) != i)
            return false;
    }
    return true;
}
static_assert(inEnumOrder(), "the name table must list every code once, in the order of the enum");

} // namespace

QString fileErrorCodeName(FileErrorCode code)
{
    // The unsigned cast turns a negative value into a huge index, so the one bound check covers
    // both ends. entryBusy has index 4 and gives "entry-busy".
    const auto index = std::size_t(code);
    return index < kNames.size() ? QString::fromLatin1(kNames[index].second) : QString();
}

FileErrorCode fileErrorCodeFromName(QStringView name)
{
    // The comparison is exact and case-sensitive, so "Entry-Busy" matches no row.
    for (const NamedCode& named : kNames) {
        if (name == QLatin1String(named.second))
            return named.first;
    }
    return FileErrorCode::other;
}

} // namespace wendaro
