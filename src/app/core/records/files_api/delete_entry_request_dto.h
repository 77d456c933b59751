#pragma once

#include "core/records/record.h"

namespace wendaro {

// The body of the delete request.
struct DeleteEntryRequestDto {
    WENDARO_RECORD(DeleteEntryRequestDto)

    QString pairId; // the id under which the host stores the requesting device
    QString rootId;
    QString path;
    // Handed out by a failed move to the trash; when present the host deletes permanently.
    std::optional<QString> permanentRetryToken;

    static auto fields()
    {
        return std::tuple { field("pairId", &DeleteEntryRequestDto::pairId),
            field("rootId", &DeleteEntryRequestDto::rootId), field("path", &DeleteEntryRequestDto::path),
            optionalField("permanentRetryToken", &DeleteEntryRequestDto::permanentRetryToken) };
    }
};

// The answer of the delete request.
struct DeleteEntryResponseDto {
    WENDARO_RECORD(DeleteEntryResponseDto)

    QString deletedPath; // normalised
    // A DeleteMode name as plain text; the browsing device takes any text but "trash" as a
    // permanent deletion.
    QString mode;

    static auto fields()
    {
        return std::tuple { field("deletedPath", &DeleteEntryResponseDto::deletedPath),
            field("mode", &DeleteEntryResponseDto::mode) };
    }
};

} // namespace wendaro
