/*
 * Exercises the gates a files request passes on the host: the pairing check, the limits on a
 * location, the decoding of a JSON body and the error answers. Most tests run a table of cases,
 * where an expected status of 0 means accepted and other values are the HTTP status of the
 * refusal. The checks return either the wanted value or a ready HttpResponse, and answerOf turns
 * such a response into status, code and message for comparison. Tests of the pairing rules share a
 * fixture with three saved devices of different rights, kept in a preferences file of its own.
 */
#include "core/logging/network_log_notifier.h"
#include "core/paired/favorite_devices_notifier.h"
#include "core/records/files_api/cancel_upload_request_dto.h"
#include "core/records/files_api/create_folder_request_dto.h"
#include "core/records/files_api/delete_entry_request_dto.h"
#include "core/records/files_api/prepare_upload_request_dto.h"
#include "core/records/files_api/rename_entry_request_dto.h"
#include "core/records/pair_dto.h"
#include "hosting/checks/file_host_error_response.h"
#include "hosting/checks/file_hosting_support.h"
#include "hosting/checks/json_body.h"
#include "hosting/checks/location_check.h"
#include "hosting/checks/pairing_check.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <QUuid>

using namespace wendaro;
using namespace wendaro::testing;

namespace {

// Written in lower case on purpose: tests present it in upper case to show that matching ignores
// case.
const QString kDeviceFingerprint = QStringLiteral("aa11bb22cc33dd44ee55ff6677889900aabbccdd");

// The parts of a refusal that the tests compare; the code is for programs and the message is the
// text beside it.
struct Answer {
    int status = 0;
    QString code;
    QString message;
};

// A body that is not JSON falls back to a default value, and a member that is not found reads as
// an empty text, so a wrong answer shows up as a failed comparison.
Answer answerOf(const HttpResponse& response)
{
    const JsonValue body = JsonValue::parse(response.body()).value_or(JsonValue());
    const auto text = [&](const char* key) {
        const JsonValue* member = body.member(QString::fromLatin1(key));
        return member ? member->toString() : QString();
    };
    return { response.status(), text("code"), text("message") };
}

// `presented` is the fingerprint of the certificate the connection came with; an empty one stands
// for a connection without a certificate.
HttpRequest requestFrom(const QString& remote, const QString& presented, const QByteArray& target = "/x")
{
    HttpRequest request("GET", target);
    request.setConnectionInfo(remote, presented, QStringLiteral("127.0.0.1:41288"));
    return request;
}

class PairingCheck : public ::testing::Test {
protected:
    // The random part of the file name gives each test a fresh store, so devices saved by one test
    // are not there in the next. m_persistence is declared before m_container because the
    // container's initialiser uses it.
    PairingCheck()
        : m_persistence(std::make_shared<PersistenceService>(
            PreferencesStore::open(testRoot() + QStringLiteral("/checks-")
                + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".json"))))
        , m_container({ persistenceProvider.overrideWithValue(m_persistence) })
    {
        save(QStringLiteral("full"), true, true);
        save(QStringLiteral("readonly"), true, false);
        save(QStringLiteral("writeonly"), false, true);
    }

    // Waits for the save to finish, so the device is in the list before the test body starts.
    void save(const QString& id, bool read, bool write)
    {
        FavoriteDevice device;
        device.id = id;
        // "full" gets the hexadecimal fingerprint; the others get one made from their id, such as
        // "readonly-fp". All three share one address, so only the id and the certificate tell them
        // apart.
        device.fingerprint = id == QStringLiteral("full") ? kDeviceFingerprint : id + QStringLiteral("-fp");
        device.ip = QStringLiteral("10.0.0.5");
        device.alias = id;
        device.allowRead = read;
        device.allowWrite = write;
        runVoidTask(m_container.read(favoriteDevicesProvider).dispatch(SaveFavoriteDeviceAction { device }));
    }

    std::shared_ptr<PersistenceService> m_persistence;
    ProviderContainer m_container;
};

} // namespace

// The order is: form of the pairId, then known device and matching certificate, then the read
// right, then the write right. The first rule broken decides the answer, so a request with a
// missing pairId gets 400 although its certificate is that of a paired device.
TEST_F(PairingCheck, AnswersInTheFixedOrder)
{
    const QString others[] = { QStringLiteral("readonly-fp"), QStringLiteral("writeonly-fp") };
    const struct {
        const char* name;
        std::optional<QString> pairId;
        QString presented;
        // What the request asks for, not what the device may do. The row asking for write without
        // read still gets read-not-allowed, so a device must have the read right whatever is
        // asked.
        bool read, write;
        int status;
        QString code;
        QString message;
    } cases[] = {
        { "missing", std::nullopt, kDeviceFingerprint, true, false, 400, "unpaired", "Missing pairId" },
        { "empty", QString(), kDeviceFingerprint, true, false, 400, "unpaired", "Missing pairId" },
        { "129 characters", QString(129, QLatin1Char('f')), kDeviceFingerprint, true, false, 400, "unpaired",
            "Missing pairId" },
        { "128 characters, unknown", QString(128, QLatin1Char('f')), kDeviceFingerprint, true, false, 401,
            "unpaired", "Unpaired devices" },
        { "known id, other certificate", QStringLiteral("full"), others[0], true, false, 401, "unpaired",
            "Unpaired devices" },
        { "known id, no certificate", QStringLiteral("full"), QString(), true, false, 401, "unpaired",
            "Unpaired devices" },
        { "read off, write asked", QStringLiteral("writeonly"), others[1], false, true, 403,
            "read-not-allowed", "Read is disabled" },
        { "write off", QStringLiteral("readonly"), others[0], true, true, 403, "write-not-allowed",
            "Write is disabled" },
        { "read only asked", QStringLiteral("readonly"), others[0], true, false, 0, {}, {} },
        { "full, upper-case certificate", QStringLiteral("full"), kDeviceFingerprint.toUpper(), true, true, 0,
            {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpRequest request = requestFrom(QStringLiteral("10.0.0.5"), c.presented);
        const PairingCheckResult result = checkPairing(m_container, request, c.pairId, c.read, c.write);
        // Acceptance hands back the saved device, and its id must be the one asked for. Accepted
        // rows all have a pairId, so it can be dereferenced here.
        if (c.status == 0) {
            ASSERT_TRUE(std::holds_alternative<FavoriteDevice>(result));
            EXPECT_EQ(std::get<FavoriteDevice>(result).id, *c.pairId);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<HttpResponse>(result));
        const Answer answer = answerOf(std::get<HttpResponse>(result));
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.code, c.code);
        EXPECT_EQ(answer.message, c.message);
    }
    // The caller gets the same 401 for an unknown id and for a wrong certificate; only the host's
    // network log tells the two apart.
    QStringList lines;
    for (const LogEntry& entry : m_container.read(networkLogProvider).state()) {
        lines.append(entry.log);
    }
    EXPECT_TRUE(lines.contains(QStringLiteral("[TCP] Rejected Files request from 10.0.0.5: unpaired")));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("[TCP] Rejected Files request from 10.0.0.5: certificate does not match")));
}

// A root id has 1 to 128 characters and a path at most 4096; the rows sit on both sides of each
// limit. An empty path passes only with allowEmpty, and a path that is absent is refused even
// then.
TEST(LocationCheck, RootIdAndPathLimits)
{
    const struct {
        std::optional<QString> rootId;
        std::optional<QString> path;
        bool allowEmpty;
        bool valid;
    } cases[] = {
        { QStringLiteral("r"), QString(), true, true },
        { QStringLiteral("r"), QString(), false, false },
        { QStringLiteral("r"), std::nullopt, true, false },
        { std::nullopt, QStringLiteral("a"), true, false },
        { QString(), QStringLiteral("a"), true, false },
        { QString(128, QLatin1Char('r')), QString(4096, QLatin1Char('p')), false, true },
        { QString(129, QLatin1Char('r')), QStringLiteral("a"), false, false },
        { QStringLiteral("r"), QString(4097, QLatin1Char('p')), true, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidLocation(c.rootId, c.path, c.allowEmpty), c.valid)
            << c.rootId.value_or(QStringLiteral("<none>")).size() << " "
            << c.path.value_or(QStringLiteral("<none>")).size();
    }
    const Answer answer = answerOf(invalidLocationResponse());
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.code, QStringLiteral("invalid-name"));
    EXPECT_EQ(answer.message, QStringLiteral("Invalid file location"));
}

// The code reaches the caller unchanged even when the table does not know it: "something-new"
// keeps its name and gets 500. A known code may still share the general message, as
// session-invalid does.
TEST(FileHostErrorAnswer, KeepsTheCodeWithTheTablesStatus)
{
    const struct {
        QString code;
        int status;
        QString message;
    } cases[] = {
        { QStringLiteral("session-invalid"), 409, QStringLiteral("The file operation failed") },
        { QStringLiteral("size-mismatch"), 422, QStringLiteral("Upload size does not match") },
        { QStringLiteral("something-new"), 500, QStringLiteral("The file operation failed") },
    };
    for (const auto& c : cases) {
        const Answer answer = answerOf(fileHostErrorResponse(c.code));
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.code, c.code);
        EXPECT_EQ(answer.message, c.message);
    }
    // On a platform that can host files there is no refusal to send, hence the empty optional.
    EXPECT_TRUE(isFileHostingSupported());
    EXPECT_FALSE(fileHostingUnsupportedResponse().has_value());
}

TEST(JsonBodyDecoding, OnlyAnObjectOfTheRecordDecodes)
{
    // The text gives neither allowRead nor allowWrite, so their absence does not stop the
    // decoding.
    EXPECT_TRUE(decodeJsonObjectBody<FavoriteDevice>(
        QStringLiteral(R"({"id":"1","fingerprint":"a","ip":"b","port":1,"alias":"c","deviceType":"mac"})")));
    // "[]" and "null" are valid JSON but no objects, "{}" lacks the required members, and "nope"
    // is not JSON at all.
    for (const QString& text :
        { QStringLiteral("[]"), QStringLiteral("{}"), QStringLiteral("nope"), QStringLiteral("null") }) {
        EXPECT_FALSE(decodeJsonObjectBody<FavoriteDevice>(text)) << text.toStdString();
    }
}

TEST(JsonBodyParsing, AnswersTooLargeAndMalformedBodies)
{
    const QByteArray valid = R"({"pairId":"p","rootId":"r","parentPath":"","name":"New"})";
    // Spaces after the object are allowed in JSON, so the padded body still decodes and its length
    // alone decides the outcome.
    const QByteArray padded = valid + QByteArray(65536 - valid.size(), ' ');
    const struct {
        const char* name;
        // The limit holds for the sum of the pieces: 30000 and 35536 bytes make exactly 65536 and
        // pass, while 65536 and 1 make 65537 and are refused with 413.
        QList<QByteArray> chunks;
        int status; // 0: decoded
    } cases[] = {
        { "valid", { valid }, 0 },
        { "exactly 65536 bytes", { padded.first(30000), padded.sliced(30000) }, 0 },
        { "65537 bytes", { padded, " " }, 413 },
        { "an array", { "[]" }, 400 },
        { "a missing field", { R"({"pairId":"p"})" }, 400 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request("POST", "/x", {}, std::make_shared<MemoryRequestBody>(c.chunks));
        ParsedBody<CreateFolderRequestDto> parsed = runTask(parseJsonBody<CreateFolderRequestDto>(request));
        if (c.status == 0) {
            ASSERT_TRUE(std::holds_alternative<CreateFolderRequestDto>(parsed));
            EXPECT_EQ(std::get<CreateFolderRequestDto>(parsed).name, QStringLiteral("New"));
            continue;
        }
        // A refusal comes back as a finished response; 413 has a code of its own, while a wrong
        // shape and a missing field share invalid-name.
        ASSERT_TRUE(std::holds_alternative<HttpResponse>(parsed));
        const Answer answer = answerOf(std::get<HttpResponse>(parsed));
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.code,
            c.status == 413 ? QStringLiteral("request-too-large") : QStringLiteral("invalid-name"));
        EXPECT_EQ(answer.message,
            c.status == 413 ? QStringLiteral("Request body too large")
                            : QStringLiteral("Request body malformed"));
    }
}

namespace {

// The status parseJsonBody answers for the body, 0 when it decodes; a refusal must be the
// malformed-body answer.
template <RecordType R> int bodyStatus(const QByteArray& body)
{
    HttpRequest request("POST", "/x", {}, std::make_shared<MemoryRequestBody>(QList<QByteArray> { body }));
    ParsedBody<R> parsed = runTask(parseJsonBody<R>(request));
    // 0 is free to mean decoded, since it is not an HTTP status.
    if (std::holds_alternative<R>(parsed)) {
        return 0;
    }
    // Code and message are checked here, so the table below has to compare only the status.
    const Answer answer = answerOf(std::get<HttpResponse>(parsed));
    EXPECT_EQ(answer.code, QStringLiteral("invalid-name"));
    EXPECT_EQ(answer.message, QStringLiteral("Request body malformed"));
    return answer.status;
}

// `file` holds the members inside the only file object, and `more` holds further members of the
// outer object, with its own leading comma. With `more` as ,"sessionId":3 the text ends in
// }],"sessionId":3}.
QByteArray prepareWith(const QByteArray& file, const QByteArray& more = {})
{
    return R"({"pairId":"p","rootId":"r","parentPath":"","files":[{)" + file + "}]" + more + "}";
}

} // namespace

// A value of the wrong kind must be refused and not converted: "10" is not taken for 10, nor true
// for a text. An explicit null is fine for the optional members.
TEST(JsonBodyParsing, AMemberOfAnotherJsonKindIsAMalformedBody)
{
    // Has no size, so that each row can add its own form of it.
    const QByteArray file = R"("id":"f","name":"a.txt")";
    // The largest size is 2^63 - 1. The value past 64 bits is 2^64 + 1, which would become 1 if
    // the upper bits were dropped, and the negative one is -2^63 - 1, which would wrap round to
    // the largest size. Both must be refused and not wrapped. 10.0 is refused although it is
    // whole: a size is written without fraction or exponent.
    const struct {
        const char* name;
        // A plain function pointer, so that rows for different records fit into one table.
        int (*parse)(const QByteArray&);
        QByteArray body;
        int status; // 0: decoded
    } cases[] = {
        { "size as a number", bodyStatus<PrepareUploadRequestDto>, prepareWith(file + R"(,"size":10)"), 0 },
        { "the largest size", bodyStatus<PrepareUploadRequestDto>,
            prepareWith(file + R"(,"size":9223372036854775807)"), 0 },
        { "optional members null", bodyStatus<PrepareUploadRequestDto>,
            prepareWith(file + R"(,"size":1,"mimeType":null,"modifiedMs":null)", R"(,"sessionId":null)"), 0 },
        { "size as a text", bodyStatus<PrepareUploadRequestDto>, prepareWith(file + R"(,"size":"10")"), 400 },
        { "size with a fraction", bodyStatus<PrepareUploadRequestDto>, prepareWith(file + R"(,"size":1.5)"),
            400 },
        { "size of a whole number written with a fraction", bodyStatus<PrepareUploadRequestDto>,
            prepareWith(file + R"(,"size":10.0)"), 400 },
        { "size with an exponent", bodyStatus<PrepareUploadRequestDto>, prepareWith(file + R"(,"size":1e20)"),
            400 },
        { "size past 64 bits", bodyStatus<PrepareUploadRequestDto>,
            prepareWith(file + R"(,"size":18446744073709551617)"), 400 },
        { "size negative past 64 bits", bodyStatus<PrepareUploadRequestDto>,
            prepareWith(file + R"(,"size":-9223372036854775809)"), 400 },
        { "size true", bodyStatus<PrepareUploadRequestDto>, prepareWith(file + R"(,"size":true)"), 400 },
        { "file id a number", bodyStatus<PrepareUploadRequestDto>,
            prepareWith(R"("id":5,"name":"a.txt","size":1)"), 400 },
        { "file name a number", bodyStatus<PrepareUploadRequestDto>,
            prepareWith(R"("id":"f","name":5,"size":1)"), 400 },
        { "modification time a text", bodyStatus<PrepareUploadRequestDto>,
            prepareWith(file + R"(,"size":1,"modifiedMs":"1")"), 400 },
        { "MIME type a number", bodyStatus<PrepareUploadRequestDto>,
            prepareWith(file + R"(,"size":1,"mimeType":7)"), 400 },
        { "parent path a number", bodyStatus<PrepareUploadRequestDto>,
            R"({"pairId":"p","rootId":"r","parentPath":5,"files":[{"id":"f","name":"a","size":1}]})", 400 },
        { "session id a number", bodyStatus<PrepareUploadRequestDto>,
            prepareWith(file + R"(,"size":1)", R"(,"sessionId":3)"), 400 },
        { "conflict policy a number", bodyStatus<PrepareUploadRequestDto>,
            prepareWith(file + R"(,"size":1)", R"(,"conflictPolicies":{"f":1})"), 400 },
        { "files an object", bodyStatus<PrepareUploadRequestDto>,
            R"({"pairId":"p","rootId":"r","parentPath":"","files":{}})", 400 },
        { "folder name a number", bodyStatus<CreateFolderRequestDto>,
            R"({"pairId":"p","rootId":"r","parentPath":"","name":5})", 400 },
        { "pairId a boolean", bodyStatus<CreateFolderRequestDto>,
            R"({"pairId":true,"rootId":"r","parentPath":"","name":"x"})", 400 },
        { "new name a boolean", bodyStatus<RenameEntryRequestDto>,
            R"({"pairId":"p","rootId":"r","path":"a","newName":true})", 400 },
        { "root id a list", bodyStatus<DeleteEntryRequestDto>, R"({"pairId":"p","rootId":["r"],"path":"a"})",
            400 },
        { "retry token a number", bodyStatus<DeleteEntryRequestDto>,
            R"({"pairId":"p","rootId":"r","path":"a","permanentRetryToken":1})", 400 },
        { "cancel's session id a number", bodyStatus<CancelUploadRequestDto>,
            R"({"pairId":"p","sessionId":1})", 400 },
    };
    for (const auto& c : cases) {
        // An expectation and not an assertion, so one failing row does not hide those after it.
        EXPECT_EQ(c.parse(c.body), c.status) << c.name;
    }
    // The device routes read their bodies the same way.
    const QByteArray info = R"({"alias":"A","fingerprint":"ab","version":"L10")";
    // `info` is left without its closing brace, so each text can add a port first or close the
    // object at once.
    EXPECT_TRUE(decodeJsonObjectBody<PairDto>(
        QString::fromUtf8("{\"info\":" + info + R"(,"port":5000},"pairId":"p"})")));
    // Differs from the text above only in the quotes round the port, so the kind of the value is
    // what refuses it.
    EXPECT_FALSE(decodeJsonObjectBody<PairDto>(
        QString::fromUtf8("{\"info\":" + info + R"(,"port":"5000"},"pairId":"p"})")));
    EXPECT_FALSE(decodeJsonObjectBody<PairDto>(QString::fromUtf8("{\"info\":" + info + R"(},"pairId":7})")));
}

// The certificate alone decides here, before the pairId in the body can be known. An unpaired
// caller therefore cannot make the host take in a body.
TEST_F(PairingCheck, AConnectionOfNoPairedDeviceIsRefusedBeforeItsBodyIsRead)
{
    // The body is a good one for a paired device, so a refusal can only come from the connection.
    const QByteArray valid = R"({"pairId":"full","rootId":"r","parentPath":"","name":"New"})";
    const struct {
        const char* name;
        QString presented;
        bool refused;
    } cases[] = {
        { "no certificate", QString(), true },
        { "a certificate of no paired device", QStringLiteral("0123456789abcdef0123456789abcdef01234567"),
            true },
        { "a paired device's certificate, other case", kDeviceFingerprint.toUpper(), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The test keeps its own pointer to the body, to see afterwards whether it was read.
        auto body = std::make_shared<MemoryRequestBody>(QList<QByteArray> { valid });
        HttpRequest request("POST", "/x", {}, body);
        request.setConnectionInfo(
            QStringLiteral("10.0.0.66"), c.presented, QStringLiteral("127.0.0.1:41288"));
        ParsedBody<CreateFolderRequestDto> parsed
            = runTask(parsePairedJsonBody<CreateFolderRequestDto>(m_container, request));
        // The body is complete once it has been read to its end, so a refused request must leave
        // it incomplete.
        EXPECT_EQ(body->isComplete(), !c.refused) << "the body is read only for a paired device";
        if (!c.refused) {
            EXPECT_TRUE(std::holds_alternative<CreateFolderRequestDto>(parsed));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<HttpResponse>(parsed));
        const Answer answer = answerOf(std::get<HttpResponse>(parsed));
        // An unpaired connection gets the same answer as an unknown pairId does in checkPairing,
        // so the caller sees no difference between the two checks.
        EXPECT_EQ(answer.status, 401);
        EXPECT_EQ(answer.code, QStringLiteral("unpaired"));
        EXPECT_EQ(answer.message, QStringLiteral("Unpaired devices"));
    }
    // The log names the address of the caller, which here is that of the refused connections.
    EXPECT_TRUE(m_container.read(networkLogProvider)
                    .state()
                    .last()
                    .log.contains(QStringLiteral("[TCP] Rejected Files request from 10.0.0.66: unpaired")));

    // However often, the refusal stays a refusal: no limiter is asked.
    HttpRequest again("POST", "/x", {}, std::make_shared<MemoryRequestBody>(QList<QByteArray> { valid }));
    again.setConnectionInfo(QStringLiteral("10.0.0.66"), QString(), QStringLiteral("127.0.0.1:41288"));
    // Twenty calls in a row must all give 401, and none may turn into another status.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(refuseUnpairedConnection(m_container, again)->status(), 401);
    }
}
