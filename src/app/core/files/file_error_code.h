#pragma once

#include <QString>
#include <QStringView>

namespace wendaro {

// The codes with which a file operation fails, on this computer or on a paired host. On the
// wire each has one kebab-case name (fileErrorCodeName); a name this program does not know
// reads as `other`, and the error that carries it keeps the name itself.
enum class FileErrorCode {
    invalidName,
    rootUnavailable,
    entryUnavailable,
    nameConflict,
    entryBusy,
    trashUnavailable,
    sessionInvalid,
    canceled,
    tokenInvalid,
    readOnlyVolume,
    sizeMismatch,
    insufficientSpace,
    writeFailed,
    readNotAllowed,
    writeNotAllowed,
    unpaired,
    forbidden,
    rateLimit,
    requestTooLarge,
    fileHostUnsupported,
    networkError,
    treeFailed,
    invalidTreeEvent,
    incompleteTree,
    // A name outside this list.
    other,
};

// The wire name of a code; empty for `other`, which has none of its own.
QString fileErrorCodeName(FileErrorCode code);

// The code a wire name stands for; `other` for a name outside the list.
FileErrorCode fileErrorCodeFromName(QStringView name);

} // namespace wendaro
