/*
 * Pins the conventions shared by the records: decoding and its error texts, lenient and exact
 * conversion, encoding, equality and hashing, copying through with(), date handling and the
 * readable text form. Failing decodes run through mappingFailure, which turns the raised error
 * into a string, so whole messages can be compared. A few records stand in for the rest, chosen
 * for their nested records, lists, maps, enums or dates. Many expectations are exact strings, so a
 * change of wording or member order shows up here.
 */
#include "core/records/device.h"
#include "core/records/files_api/cancel_upload_request_dto.h"
#include "core/records/files_api/file_entry_dto.h"
#include "core/records/files_api/file_list_dto.h"
#include "core/records/files_api/file_root_dto.h"
#include "core/records/files_api/upload_file_metadata_dto.h"
#include "core/records/nearby_devices_state.h"
#include "core/records/pair_dto.h"
#include "core/records/recent_file_entry.h"
#include "core/records/register_dto.h"
#include "mapping_failure.h"

#include <gtest/gtest.h>
#include <QTimeZone>

namespace wendaro {
namespace {

// Gives "no failure" when decoding succeeds, so a case that should fail shows up as a text
// mismatch. Exceptions other than MappingError pass through and fail the test.
template <class R> QString decodeFailure(const QByteArray& json)
{
    return testing::mappingFailure([&] { fromJsonText<R>(json); });
}

// Holds the required members without braces, so that registerWith can add further ones.
const QByteArray kRegisterBase = R"("alias":"A","fingerprint":"ab","version":"L10")";

QByteArray registerWith(const QByteArray& members)
{
    // The comma is added only when there are members to follow; a trailing one would make the JSON
    // invalid.
    return "{" + kRegisterBase + (members.isEmpty() ? "" : "," + members) + "}";
}

TEST(RecordConventions, DecodeFailuresNameOperationPathAndCause)
{
    struct Case {
        QString actual;
        const char* expected;
    };
    // A message gives the path from the outer record inwards: each member follows a dot, the type
    // being decoded stands in brackets, and a list position reads as entries[0]. Map keys are
    // joined by a dot too, so the device key gives devices.10.0.0.2. A required member that is
    // null counts as missing. Members are checked in field order and the first problem ends the
    // decoding: with both id and action wrong, only id is reported.
    const Case cases[] = {
        { decodeFailure<PairDto>(R"({"info":{"fingerprint":"ab","version":"L10"},"pairId":"p"})"),
            "Failed to decode (PairDto).info(RegisterDto).alias: Parameter alias is missing." },
        { decodeFailure<PairDto>(R"({"info":{"alias":"A","version":"L10"},"pairId":"p"})"),
            "Failed to decode (PairDto).info(RegisterDto).fingerprint: Parameter fingerprint is missing." },
        { decodeFailure<PairDto>(R"({"info":{"alias":"A","fingerprint":"ab","version":"L10"}})"),
            "Failed to decode (PairDto).pairId: Parameter pairId is missing." },
        { decodeFailure<CancelUploadRequestDto>(R"({"pairId":"p"})"),
            "Failed to decode (CancelUploadRequestDto).sessionId: Parameter sessionId is missing." },
        { decodeFailure<CancelUploadRequestDto>(R"({"pairId":"p","sessionId":null})"),
            "Failed to decode (CancelUploadRequestDto).sessionId: Parameter sessionId is missing." },
        { decodeFailure<RegisterDto>(registerWith(R"("port":"abc")")),
            "Failed to decode (RegisterDto).port(int): Invalid number: abc" },
        { decodeFailure<UploadFileMetadataDto>(R"({"id":"f","name":"n","size":true})"),
            "Failed to decode (UploadFileMetadataDto).size(int): Invalid number: true" },
        { decodeFailure<RecentFileEntry>(R"({"action":"moved"})"),
            "Failed to decode (RecentFileEntry).id: Parameter id is missing." },
        { decodeFailure<RecentFileEntry>(R"({"id":"1","action":"moved"})"),
            "Failed to decode (RecentFileEntry).action(RecentFileAction)[moved]: No enum value matches "
            "'moved', did "
            "you use the correct mode or case-style or forgot to specify a default value?" },
        { decodeFailure<RecentFileEntry>(
              R"({"id":"1","action":"save","direction":"local","timestamp":"yesterday"})"),
            "Failed to decode (RecentFileEntry).timestamp(DateTime): Invalid date format: yesterday" },
        { decodeFailure<RecentFileEntry>(
              R"({"id":"1","action":"save","direction":"local","timestamp":true})"),
            "Failed to decode (RecentFileEntry).timestamp(DateTime): Expected a string or a number, found a "
            "boolean." },
        { decodeFailure<FileListDto>(R"({"entries":{},"truncated":false})"),
            "Failed to decode (FileListDto).entries: Expected a list, found an object." },
        { decodeFailure<FileListDto>(R"([1])"),
            "Failed to decode (FileListDto): Expected an object, found a list." },
        { decodeFailure<FileListDto>(R"({"entries":[{"rootId":"r"}],"truncated":false})"),
            "Failed to decode (FileListDto).entries[0](FileEntryDto).relativePath: Parameter relativePath is "
            "missing." },
        { decodeFailure<NearbyDevicesState>(
              R"({"runningIps":[],"devices":{"10.0.0.2":{"ip":"10.0.0.2"}},"scanningNow":false,"discoverable":true})"),
            "Failed to decode (NearbyDevicesState).devices.10.0.0.2(Device).port: Parameter port is "
            "missing." },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual, QString::fromUtf8(c.expected));
    }
    // Only the prefix is checked, as the rest of the text describes the syntax error itself.
    EXPECT_TRUE(decodeFailure<FileListDto>("{not json")
                    .startsWith(QStringLiteral("Failed to decode (FileListDto): ")));
}

TEST(RecordConventions, ConvertsPresentValuesToTheFieldType)
{
    EXPECT_EQ(fromJsonText<RegisterDto>(registerWith(R"("port":"41288")")).port, 41288);
    EXPECT_EQ(fromJsonText<RegisterDto>(registerWith(R"("port":null)")).port, std::nullopt);
    // A missing optional member and an explicit null give the same empty value.
    EXPECT_EQ(fromJsonText<RegisterDto>(registerWith("")).port, std::nullopt);
    // An integer too large for the field saturates rather than wrapping into a valid port.
    EXPECT_EQ(fromJsonText<RegisterDto>(registerWith(R"("port":4294967376)")).port,
        std::numeric_limits<int>::max());

    struct BoolCase {
        const char* member;
        bool expected;
    };
    // Numbers are true unless they are zero, so 2.5 is true. Of the texts only the exact "true"
    // counts; "yes" and "TRUE" read as false without an error.
    for (const BoolCase& c : { BoolCase { "1", true }, { "0", false }, { "2.5", true }, { "true", true },
             { "\"true\"", true }, { "\"yes\"", false }, { "\"TRUE\"", false }, { "false", false } }) {
        const QByteArray json = R"({"entries":[],"truncated":)" + QByteArray(c.member) + "}";
        EXPECT_EQ(fromJsonText<FileListDto>(json).truncated, c.expected) << c.member;
    }

    // Conversion works in both directions: a number or boolean becomes text for a text field, and
    // digits in quotes become a number for a numeric one.
    const FileRootDto root
        = fromJsonText<FileRootDto>(R"({"id":12,"name":true,"modifiedMs":"1740821400000"})");
    EXPECT_EQ(root.id, QStringLiteral("12"));
    EXPECT_EQ(root.name, QStringLiteral("true"));
    EXPECT_EQ(root.modifiedMs, 1740821400000);
}

TEST(RecordConventions, WithExactKindsAMemberOfAnotherKindFailsInsteadOfBeingConverted)
{
    // Text that does not parse falls back to a default JsonValue, so the lambda never dereferences
    // an empty optional.
    const auto exactFailure = [](const QByteArray& json) {
        return testing::mappingFailure(
            [&] { fromMapWithExactKinds<PairDto>(JsonValue::parse(json).value_or(JsonValue())); });
    };
    // pairId is raw JSON, which is why the default carries its own quotes; passing 12 without them
    // makes it a number.
    const auto pairWith = [](const QByteArray& registerMembers, const QByteArray& pairId = "\"p\"") {
        return "{\"info\":" + registerWith(registerMembers) + ",\"pairId\":" + pairId + "}";
    };
    // 18446744073709551617 is 2^64 + 1 and would wrap to 1, so it is refused like the fraction
    // 1.5. Exact kinds still allow null for an optional member and an unlisted enum name, as the
    // last case shows.
    const struct {
        QByteArray json;
        const char* expected;
    } cases[] = {
        { pairWith(R"("port":"41288")"),
            "Failed to decode (PairDto).info(RegisterDto).port(int): Expected a whole number within 64 bits, "
            "found a string." },
        { pairWith(R"("port":1.5)"),
            "Failed to decode (PairDto).info(RegisterDto).port(int): Expected a whole number within 64 bits, "
            "found a number." },
        { pairWith(R"("port":18446744073709551617)"),
            "Failed to decode (PairDto).info(RegisterDto).port(int): Expected a whole number within 64 bits, "
            "found a number." },
        { pairWith({}, "12"),
            "Failed to decode (PairDto).pairId(String): Expected a string, found a number." },
        { pairWith(R"("deviceType":7)"),
            "Failed to decode (PairDto).info(RegisterDto).deviceType(DeviceType): Expected a string, found a "
            "number." },
        // What the conventions accept either way.
        { pairWith(R"("port":41288,"deviceModel":null,"deviceType":"toaster")"), "no failure" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exactFailure(c.json), QString::fromUtf8(c.expected)) << c.json.constData();
    }
    // The same 1 reads as true in the lenient conversion tested above.
    EXPECT_EQ(testing::mappingFailure([] {
        fromMapWithExactKinds<FileListDto>(*JsonValue::parse(R"({"entries":[],"truncated":1})"));
    }),
        QStringLiteral(
            "Failed to decode (FileListDto).truncated(bool): Expected true or false, found a number."));
    // The same texts decode as ever without exact kinds.
    EXPECT_EQ(fromJsonText<PairDto>(pairWith(R"("port":"41288")", "12")).info.port, 41288);
}

TEST(RecordConventions, WritesEveryFieldAndNullForNoValue)
{
    // The mime type is not passed, so it is written as null like the missing size, while the empty
    // extension stays an empty string.
    const FileEntryDto folder(QStringLiteral("r"), QStringLiteral("a"), QStringLiteral("a"),
        FileEntryKind::directory, QString(), std::nullopt, 5);
    EXPECT_EQ(toJsonText(folder),
        R"({"rootId":"r","relativePath":"a","name":"a","kind":"directory","extension":"","sizeBytes":null,)"
        R"("modifiedMs":5,"mimeType":null})");
    const RegisterDto dto { QStringLiteral("A"), std::nullopt, DeviceType::thisDevice, QStringLiteral("ab"),
        1, kProtocolVersion };
    EXPECT_EQ(toJsonText(dto),
        R"({"alias":"A","deviceModel":null,"deviceType":"thisDevice","fingerprint":"ab","port":1,"version":"L10"})");
}

TEST(RecordConventions, EqualityAndHashAreDeepAndOrderSensitiveForLists)
{
    // The two entries differ in path, name and size, so swapping them gives a truly different
    // list.
    const FileEntryDto a(QStringLiteral("r"), QStringLiteral("a.txt"), QStringLiteral("a.txt"),
        FileEntryKind::file, QStringLiteral("txt"), 1);
    const FileEntryDto b(QStringLiteral("r"), QStringLiteral("b.txt"), QStringLiteral("b.txt"),
        FileEntryKind::file, QStringLiteral("txt"), 2);
    const FileListDto ab { { a, b }, false };
    EXPECT_EQ(ab, (FileListDto { { a, b }, false }));
    // Equal values must have equal hashes. Nothing is asserted about the hashes of unequal lists,
    // since those may collide.
    EXPECT_EQ(qHash(ab), qHash(FileListDto { { a, b }, false }));
    EXPECT_NE(ab, (FileListDto { { b, a }, false }));

    NearbyDevicesState one;
    // The running addresses compare as a set: the same two in the opposite order are equal and
    // must hash alike.
    one.runningIps = { QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2") };
    NearbyDevicesState other;
    other.runningIps = { QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.1") };
    EXPECT_EQ(one, other);
    EXPECT_EQ(qHash(one), qHash(other));
    other.devices.insert(QStringLiteral("10.0.0.9"), Device {});
    EXPECT_NE(one, other);
}

TEST(RecordConventions, CopyWithClearsOnlyNullableFields)
{
    const Device device { QStringLiteral("10.0.0.2"), 41288, QStringLiteral("ab"), QStringLiteral("Mac"),
        QStringLiteral("Mac14,2"), DeviceType::mac };
    EXPECT_EQ(device.with(&Device::deviceModel, std::nullopt).deviceModel, std::nullopt);
    // port cannot be empty, so clearing it leaves the old value. An empty optional does the same
    // on the next line, while one that holds 80 replaces the port.
    EXPECT_EQ(device.with(&Device::port, std::nullopt), device);
    EXPECT_EQ(device.with(&Device::port, std::optional<int>()), device);
    EXPECT_EQ(device.with(&Device::port, std::optional<int>(80)).port, 80);
    const Device renamed = device.with(&Device::alias, QStringLiteral("Studio"));
    EXPECT_EQ(renamed.alias, QStringLiteral("Studio"));
    EXPECT_EQ(device.alias, QStringLiteral("Mac")); // the original is untouched
    // Copies go through the record's normalising rules.
    const FileEntryDto entry = FileEntryDto().with(&FileEntryDto::extension, QStringLiteral(" PNG "));
    EXPECT_EQ(entry.extension, QStringLiteral("png"));
}

TEST(RecordConventions, DateTimesRoundTripAsUtcWithMilliseconds)
{
    // The instant lies one hour east of UTC, so 09:30 is written as 08:30Z, and its 7 ms are
    // padded to .007.
    const QDateTime instant(QDate(2025, 3, 1), QTime(9, 30, 0, 7), QTimeZone(3600));
    RecentFileEntry entry;
    entry.timestamp = instant;
    const JsonValue map = toMap(entry);
    EXPECT_EQ(map.member(u"timestamp")->toString(), QStringLiteral("2025-03-01T08:30:00.007Z"));
    const QDateTime back = fromMap<RecentFileEntry>(map).timestamp;
    // QDateTime compares instants, so equality holds although the offsets differ. The time spec
    // therefore needs its own check.
    EXPECT_EQ(back, instant);
    EXPECT_EQ(back.timeSpec(), Qt::UTC);

    struct Case {
        const char* text;
        QDateTime expected;
    };
    // Digits beyond milliseconds are cut off: .123456 gives 123. An offset is converted, so
    // 11:30+02:00 becomes 09:30 UTC, and a text without a zone is local time. Years past 9999
    // carry a sign and six digits. QDate has no year 0, so the text year 0000 corresponds to its
    // year -1.
    const Case cases[] = {
        { "2025-03-01T09:30:00.000Z", QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC) },
        { "2025-03-01 09:30:00.123456Z", QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0, 123), Qt::UTC) },
        { "2025-03-01T11:30:00+02:00", QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC) },
        { "2025-03-01T09:30:00", QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::LocalTime) },
        { "20250301T093000Z", QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC) },
        { "+012025-03-01T09:30:00.000Z", QDateTime(QDate(12025, 3, 1), QTime(9, 30), Qt::UTC) },
        { "0000-01-01T00:00:00.000Z", QDateTime(QDate(-1, 1, 1), QTime(0, 0), Qt::UTC) },
    };
    for (const Case& c : cases) {
        const std::optional<QDateTime> parsed = dateTimeFromJsonText(QString::fromLatin1(c.text));
        // Ends the test when nothing was parsed, because the next lines dereference the result.
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
        EXPECT_EQ(parsed->timeSpec(), c.expected.timeSpec()) << c.text;
    }
    // An impossible day, an hour past 23, another notation and an empty text each give no value
    // instead of a shifted date.
    for (const char* bad : { "2025-02-30T00:00:00Z", "2025-03-01T25:00:00Z", "1.3.2025", "" }) {
        EXPECT_EQ(dateTimeFromJsonText(QString::fromLatin1(bad)), std::nullopt) << bad;
    }
    // Writing mirrors the reading above: a year past 9999 gets its sign and six digits, and
    // QDate's year -1 goes back to 0000.
    EXPECT_EQ(dateTimeToJsonText(QDateTime(QDate(12025, 3, 1), QTime(9, 30), Qt::UTC)),
        QStringLiteral("+012025-03-01T09:30:00.000Z"));
    EXPECT_EQ(dateTimeToJsonText(QDateTime(QDate(-1, 1, 1), QTime(0, 0), Qt::UTC)),
        QStringLiteral("0000-01-01T00:00:00.000Z"));

    // A number is taken as milliseconds since the epoch and yields local time, unlike a text
    // ending in Z, which yields UTC.
    const QDateTime epoch = decodeJson<QDateTime>(JsonValue(0));
    EXPECT_EQ(epoch.toMSecsSinceEpoch(), 0);
    EXPECT_EQ(epoch.timeSpec(), Qt::LocalTime);
}

TEST(RecordConventions, TextFormNamesEveryField)
{
    const Device device { QStringLiteral("192.168.1.20"), 41288, QStringLiteral("0a1b2c"),
        QStringLiteral("Office Mac"), std::nullopt, DeviceType::mac };
    // Texts appear without quotes, a missing value as null, and an enum value with its type name
    // in front.
    EXPECT_EQ(toText(device),
        QStringLiteral(
            "Device(ip: 192.168.1.20, port: 41288, fingerprint: 0a1b2c, alias: Office Mac, deviceModel: "
            "null, deviceType: DeviceType.mac)"));

    NearbyDevicesState state;
    state.runningIps = { QStringLiteral("10.0.0.1") };
    // The ip is changed to match the key, so the expected text shows the same address as key and
    // as member.
    state.devices.insert(QStringLiteral("10.0.0.2"), device.with(&Device::ip, QStringLiteral("10.0.0.2")));
    EXPECT_EQ(toText(state),
        QStringLiteral(
            "NearbyDevicesState(runningIps: {10.0.0.1}, devices: {10.0.0.2: Device(ip: 10.0.0.2, port: "
            "41288, fingerprint: 0a1b2c, alias: Office Mac, deviceModel: null, deviceType: DeviceType.mac)}, "
            "scanningNow: false, discoverable: false)"));

    RecentFileEntry entry;
    entry.timestamp = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
    // The text form separates date and time by a space where the JSON form uses T. Only a fragment
    // is checked, which leaves the other fields open.
    EXPECT_TRUE(toText(entry).contains(QStringLiteral("timestamp: 2025-03-01 09:30:00.000Z, count: 1,")));
    // A default entry has no valid time, which must read as null and not as an empty text.
    EXPECT_TRUE(toText(RecentFileEntry {}).contains(QStringLiteral("timestamp: null,")));
}

} // namespace
} // namespace wendaro
