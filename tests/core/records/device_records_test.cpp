/*
 * Checks the records that describe peers and this server. Registration messages become Device
 * values, with a fallback port and an unknown type where the message gives nothing usable.
 * Fingerprints and texts sent by a peer are normalised while they are decoded, and stored
 * favourites get defaults for absent members. ServerState is followed through encoding, copying
 * and the answering of a pair request. The tests share only the two input builders and no mutable
 * state, so they can run in any order.
 */
#include "core/records/device.h"
#include "core/records/favorite_device.h"
#include "core/records/pair_dto.h"
#include "core/records/register_dto.h"
#include "core/records/server_state.h"
#include "mapping_failure.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

// A pointer that counts as a running server without needing the hosting code's class; it
// is never dereferenced and owns only the int it aliases.
std::shared_ptr<HttpServer> someServer()
{
    // The pointer shares owner's control block, so the last release deletes an int and runs no
    // HttpServer destructor. Each call allocates anew, so two results alive together compare
    // unequal; a state and its copies must come from one call to be equal.
    const auto owner = std::make_shared<int>(0);
    return std::shared_ptr<HttpServer>(owner, reinterpret_cast<HttpServer*>(owner.get()));
}

RegisterDto registerDto(std::optional<int> port, std::optional<DeviceType> type)
{
    // The values go by position: alias, model, type, fingerprint, port, version. The fixed ones
    // reappear in the Device that the first test expects, so change both together.
    return { QStringLiteral("Pixel"), QStringLiteral("Pixel 8"), type, QStringLiteral("ab12"), port,
        kProtocolVersion };
}

TEST(DeviceFromRegisterDto, FallsBackForMissingOrOutOfRangePorts)
{
    // Only 1 to 65535 passes. 65535 is kept, while 65536, 0, -1 and a missing port give the
    // fallback 5000, the third argument of the conversion.
    struct Case {
        std::optional<int> port;
        int expected;
    };
    // The first element names Case so that the type of the braced list can be deduced; the others
    // then need only their braces.
    for (const Case& c : { Case { std::nullopt, 5000 }, { 0, 5000 }, { -1, 5000 }, { 65536, 5000 }, { 1, 1 },
             { 65535, 65535 }, { 41288, 41288 } }) {
        const Device device
            = deviceFromRegisterDto(registerDto(c.port, DeviceType::android), "10.0.0.7", 5000);
        // -99 stands for a missing port in the failure text and is not one of the cases, so it
        // cannot be confused with a real input.
        EXPECT_EQ(device.port, c.expected) << c.port.value_or(-99);
    }
    // Comparing the whole record shows that the ip comes from the argument, and that a valid port
    // 80 wins over the fallback.
    const Device device = deviceFromRegisterDto(registerDto(80, DeviceType::android), "10.0.0.7", 5000);
    EXPECT_EQ(device,
        (Device { QStringLiteral("10.0.0.7"), 80, QStringLiteral("ab12"), QStringLiteral("Pixel"),
            QStringLiteral("Pixel 8"), DeviceType::android }));
}

TEST(DeviceFromRegisterDto, KeepsTheDeclaredTypeOrReadsUnknown)
{
    EXPECT_EQ(deviceFromRegisterDto(registerDto(1, std::nullopt), "h", 2).deviceType, DeviceType::unknown);
    // The text stops right after the deviceType key, so each case adds its raw JSON value and the
    // closing brace.
    const QByteArray base = R"({"alias":"A","fingerprint":"ab","version":"L10","deviceType":)";
    struct Case {
        const char* member;
        std::optional<DeviceType> decoded;
    };
    // An explicit null stays empty in the DTO. An unlisted name, a name in the wrong case ("Mac"
    // for "mac") and a number all decode to unknown instead of failing.
    for (const Case& c :
        { Case { "\"thisDevice\"", DeviceType::thisDevice }, { "\"toaster\"", DeviceType::unknown },
            { "\"Mac\"", DeviceType::unknown }, { "7", DeviceType::unknown }, { "null", std::nullopt } }) {
        const RegisterDto dto = fromJsonText<RegisterDto>(base + c.member + "}");
        EXPECT_EQ(dto.deviceType, c.decoded) << c.member;
        // The Device has no empty state for its type, so null, still distinct in the DTO, ends as
        // unknown here.
        EXPECT_EQ(deviceFromRegisterDto(dto, "h", 2).deviceType, c.decoded.value_or(DeviceType::unknown))
            << c.member;
    }
}

TEST(DeviceRecords, FingerprintsReadInLowerCase)
{
    const QString upper = QStringLiteral("0A1B2C3D4E5F60718293A4B5C6D7E8F901234567");
    const QString lower = upper.toLower();
    const QByteArray fp = upper.toLatin1();
    EXPECT_EQ(fromJsonText<Device>(
                  R"({"ip":"h","port":1,"fingerprint":")" + fp + R"(","alias":"a","deviceType":"mac"})")
                  .fingerprint,
        lower);
    // The rule also holds when the RegisterDto is decoded as a member of another record.
    const PairDto pair = fromJsonText<PairDto>(
        R"({"info":{"alias":"A","fingerprint":")" + fp + R"(","version":"L10"},"pairId":"p"})");
    EXPECT_EQ(pair.info.fingerprint, lower);
    EXPECT_EQ(fromJsonText<FavoriteDevice>(R"({"id":"i","fingerprint":")" + fp
                  + R"(","ip":"h","port":1,"alias":"a","deviceType":"ios"})")
                  .fingerprint,
        lower);
    // Copies made through with() are normalised too, so upper case cannot enter a record by this
    // path and break a comparison of fingerprints.
    EXPECT_EQ(Device {}.with(&Device::fingerprint, upper).fingerprint, lower);
    EXPECT_EQ(FavoriteDevice {}.with(&FavoriteDevice::fingerprint, upper).fingerprint, lower);
}

TEST(DeviceRecords, APeersDescriptionKeepsItsTextsWithinTheirLimits)
{
    const QByteArray huge(60'000, 'n');
    // A character of two code units that straddles the limit is left out whole.
    const QByteArray straddling = QByteArray(kMaxPeerNameLength - 1, 'm') + "\xF0\x9F\x98\x80tail";
    // The version starts with one L before the run of n, so the checks below can tell that the cut
    // removes the end and keeps the start.
    const QByteArray body = R"({"alias":")" + huge + R"(","deviceModel":")" + straddling
        + R"(","fingerprint":"ab","port":5000,"version":"L)" + huge + R"("})";
    const RegisterDto hello = fromJsonText<RegisterDto>(body);
    EXPECT_EQ(hello.alias, QString(kMaxPeerNameLength, QLatin1Char('n')));
    // The m's fill all but one UTF-16 unit and the emoji needs two. A cut exactly at the limit
    // would end in an unpaired surrogate, so the result is one unit short.
    EXPECT_EQ(hello.deviceModel, QString(kMaxPeerNameLength - 1, QLatin1Char('m')));
    EXPECT_EQ(hello.version.size(), kMaxPeerVersionLength);
    EXPECT_TRUE(hello.version.startsWith(QLatin1Char('L')));
    const PairDto pair = fromJsonText<PairDto>(R"({"info":)" + body + R"(,"pairId":"p"})");
    EXPECT_EQ(pair.info.alias.size(), kMaxPeerNameLength);
    // Texts within the limits are kept as they are.
    EXPECT_EQ(
        fromJsonText<RegisterDto>(R"({"alias":"Desk \u00E9","fingerprint":"ab","version":"L10"})").alias,
        QStringLiteral("Desk \u00E9"));
}

TEST(DeviceRecords, RegisterDtoFromThisDeviceSendsTheProtocolVersion)
{
    const Device self { QStringLiteral("192.168.1.10"), 41288, QStringLiteral("ab"), QStringLiteral("Desk"),
        std::nullopt, DeviceType::linux };
    // The version is supplied by the conversion, as Device has no such field, and the ip is not
    // sent. The comparison is on text, so the order of the members counts as well.
    EXPECT_EQ(toJsonText(registerDtoFromDevice(self)),
        R"({"alias":"Desk","deviceModel":null,"deviceType":"linux","fingerprint":"ab","port":41288,"version":"L10"})");
}

TEST(FavoriteDeviceRecord, StoredEntryWithoutOptionalMembersReadsDefaults)
{
    // allowRead and hideDevice are missing while allowWrite is null, so the checks cover both ways
    // of having no value.
    const FavoriteDevice device = fromJsonText<FavoriteDevice>(
        R"({"id":"i","fingerprint":"ab","ip":"10.0.0.2","port":41288,"alias":"Mac","deviceType":"mac",)"
        R"("allowWrite":null})");
    EXPECT_TRUE(device.allowRead);
    EXPECT_TRUE(device.allowWrite);
    EXPECT_FALSE(device.hideDevice);
    EXPECT_EQ(device.deviceModel, std::nullopt);
    EXPECT_EQ(device.pairId, std::nullopt);
    EXPECT_EQ(device.editedAlias, std::nullopt);
    // Setting the nullable field and clearing it again must lead back to a record equal to the
    // first.
    const FavoriteDevice named = device.with(&FavoriteDevice::editedAlias, QStringLiteral("Studio"));
    EXPECT_EQ(named.with(&FavoriteDevice::editedAlias, std::nullopt), device);
}

TEST(ServerStateRecord, HasNoJsonFormWhileItHoldsAServerOrAChannel)
{
    ServerState state;
    state.alias = QStringLiteral("Desk");
    state.port = 41288;
    // With no server and no channel both members are written as null, so such a state can still be
    // encoded.
    EXPECT_EQ(toJsonText(state),
        R"({"httpServer":null,"alias":"Desk","port":41288,"pairFingerprint":null,"pairResponseHandler":null})");

    auto encodeFailure
        = [](const ServerState& value) { return testing::mappingFailure([&] { toMap(value); }); };
    // The failure arises in toMap, before any text is produced, and names the offending member.
    EXPECT_EQ(encodeFailure(state.with(&ServerState::httpServer, someServer())),
        QStringLiteral("Failed to encode (ServerState).httpServer: The value has no JSON form."));
    EXPECT_EQ(encodeFailure(state.with(&ServerState::pairResponseHandler, PairResponseChannel([](bool) {}))),
        QStringLiteral("Failed to encode (ServerState).pairResponseHandler: The value has no JSON form."));
}

TEST(ServerStateRecord, CopyWithClearsThePendingPairRequest)
{
    // Starts empty so that "never called" differs from an answer of false. The channel's callback
    // refers to it, so it must outlive the calls to answer().
    std::optional<bool> delivered;
    const PairResponseChannel channel([&](bool accepted) { delivered = accepted; });
    ServerState state;
    state.httpServer = someServer();
    const ServerState pending = state.with(&ServerState::pairFingerprint, QStringLiteral("ab"))
                                    .with(&ServerState::pairResponseHandler, channel);
    EXPECT_NE(pending, state);
    // Unlike the JSON form, the text form accepts a channel and shows it as an instance.
    EXPECT_EQ(toText(pending).contains(QStringLiteral("pairResponseHandler: Instance")), true);

    const ServerState answered = pending.with(&ServerState::pairFingerprint, std::nullopt)
                                     .with(&ServerState::pairResponseHandler, std::nullopt)
                                     .with(&ServerState::httpServer, std::nullopt);
    EXPECT_EQ(answered, state); // the server stays: it is not nullable

    // A copy of the channel reaches the same waiting request, once.
    EXPECT_TRUE(pending.pairResponseHandler->answer(true));
    // pending's copy has already answered, so this call returns false and delivered keeps true:
    // copies of a channel share one answered state.
    EXPECT_FALSE(channel.answer(false));
    EXPECT_TRUE(channel.isAnswered());
    EXPECT_EQ(delivered, true);
    // A channel built without a callback has nobody to answer and reports false.
    EXPECT_FALSE(PairResponseChannel().answer(true));
}

} // namespace
} // namespace wendaro
