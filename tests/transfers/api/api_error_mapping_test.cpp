/*
 * Checks how a failed request to a peer becomes a RemoteApiException. Both tests walk a table of
 * PeerHttpError values, pass each one to mapApiError and compare the result with the row. The
 * first table looks at the code, the message, the details and the kind of failure, the second at
 * the enum form of the code, the text of what() and the local flag.
 */
#include "transfers/api/api_error_mapping.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

// One row: the failure handed in, then the wire code, the message and the compact JSON of the
// details that must come out.
struct MappingCase {
    const char* name;
    PeerHttpError error;
    QString code;
    QString message;
    QByteArray detailsJson;
};

TEST(MapApiError, HostCodesWinOverStatusAndEverythingElseFallsBack)
{
    // A text code in the body wins over the status, so the first 404 gives root-unavailable.
    // Without one the status decides: 404 gives entry-unavailable, 429 rate-limit, 500 the general
    // network-error. A code of 5 is no text and counts as missing, yet a message of 7 becomes "7".
    // A null message falls back to the failure's description, and an empty description to the code
    // itself. Details that are no object, such as [1], become {}.
    const MappingCase cases[] = {
        { "host code on 404",
            PeerHttpError(PeerFailure::status, "HTTP status 404", 404,
                R"({"code":"root-unavailable","message":"Shared root is unavailable","details":{}})"),
            "root-unavailable", "Shared root is unavailable", "{}" },
        { "trash details kept",
            PeerHttpError(PeerFailure::status, "HTTP status 409", 409,
                R"({"code":"trash-unavailable","message":"No trash","details":{"permanentRetryToken":"t1"}})"),
            "trash-unavailable", "No trash", R"({"permanentRetryToken":"t1"})" },
        { "403 empty body", PeerHttpError(PeerFailure::status, "HTTP status 403", 403), "forbidden",
            "HTTP status 403", "{}" },
        { "401 body without code",
            PeerHttpError(PeerFailure::status, "HTTP status 401", 401, R"({"message":7})"), "unpaired", "7",
            "{}" },
        { "404 not json", PeerHttpError(PeerFailure::status, "HTTP status 404", 404, "<html>"),
            "entry-unavailable", "HTTP status 404", "{}" },
        { "429", PeerHttpError(PeerFailure::status, "HTTP status 429", 429), "rate-limit", "HTTP status 429",
            "{}" },
        { "501", PeerHttpError(PeerFailure::status, "HTTP status 501", 501), "file-host-unsupported",
            "HTTP status 501", "{}" },
        { "500", PeerHttpError(PeerFailure::status, "HTTP status 500", 500, R"({"code":5})"), "network-error",
            "HTTP status 500", "{}" },
        { "details not an object",
            PeerHttpError(
                PeerFailure::status, "x", 409, R"({"code":"name-conflict","message":null,"details":[1]})"),
            "name-conflict", "x", "{}" },
        { "refused", PeerHttpError(PeerFailure::connection, "Connection refused"), "network-error",
            "Connection refused", "{}" },
        { "receive time-out", PeerHttpError(PeerFailure::receiveTimeout, "Receiving the answer timed out"),
            "network-error", "Receiving the answer timed out", "{}" },
        { "no description", PeerHttpError(PeerFailure::canceled, ""), "network-error", "network-error",
            "{}" },
    };
    for (const MappingCase& item : cases) {
        const RemoteApiException mapped = mapApiError(item.error);
        EXPECT_EQ(mapped.code(), item.code) << item.name;
        EXPECT_EQ(mapped.message(), item.message) << item.name;
        EXPECT_EQ(mapped.details().toJsonText(), item.detailsJson) << item.name;
        // The kind of failure survives the common code, so a time-out never reads as a cancel.
        EXPECT_EQ(mapped.failure(), item.error.failure()) << item.name;
    }
}

TEST(MapApiError, TheCodeIsAlsoAnEnumAndANameThisProgramDoesNotKnowPassesUnchanged)
{
    struct Case {
        const char* name;
        PeerHttpError error;
        FileErrorCode code;
        QString wireName;
    };
    // The code quota-exceeded has no enumerator, so errorCode() reads other while code() keeps the
    // text as received; telling such errors apart needs the text. The last two rows show that
    // codes chosen without a host code have their enumerators too.
    const Case cases[] = {
        { "a host code of the list",
            PeerHttpError(
                PeerFailure::status, "HTTP status 409", 409, R"({"code":"entry-busy","message":"Busy"})"),
            FileErrorCode::entryBusy, "entry-busy" },
        { "a host code of a newer version",
            PeerHttpError(
                PeerFailure::status, "HTTP status 507", 507, R"({"code":"quota-exceeded","message":"Full"})"),
            FileErrorCode::other, "quota-exceeded" },
        { "a code by status", PeerHttpError(PeerFailure::status, "HTTP status 429", 429),
            FileErrorCode::rateLimit, "rate-limit" },
        { "no answer", PeerHttpError(PeerFailure::connection, "Connection refused"),
            FileErrorCode::networkError, "network-error" },
    };
    for (const Case& item : cases) {
        const RemoteApiException mapped = mapApiError(item.error);
        EXPECT_EQ(mapped.errorCode(), item.code) << item.name;
        EXPECT_EQ(mapped.code(), item.wireName) << item.name;
        // For the first row this is "entry-busy: Busy".
        EXPECT_EQ(QString::fromUtf8(mapped.what()), item.wireName + QStringLiteral(": ") + mapped.message())
            << item.name;
        // Even a refused connection, where no host answered, does not count as local.
        EXPECT_FALSE(mapped.isLocal()) << item.name;
    }
}

} // namespace
} // namespace wendaro
