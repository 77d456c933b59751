/*
 * Checks that stored JSON fixtures decode into record types and come back unchanged. A fixture is
 * read once per test and handed to two functions instantiated for the record type: one encodes the
 * decoded record again for comparison with the stored object, the other decodes a copy with a
 * foreign member added. The table at the end pairs record types with fixture files, and the single
 * parameterized test runs once for each pair.
 */
#include "core/records/device.h"
#include "core/records/favorite_device.h"
#include "core/records/files_api/cancel_upload_request_dto.h"
#include "core/records/files_api/create_folder_request_dto.h"
#include "core/records/files_api/delete_entry_request_dto.h"
#include "core/records/files_api/file_entry_dto.h"
#include "core/records/files_api/file_list_dto.h"
#include "core/records/files_api/file_root_dto.h"
#include "core/records/files_api/file_tree_event_dto.h"
#include "core/records/files_api/prepare_upload_request_dto.h"
#include "core/records/files_api/prepare_upload_response_dto.h"
#include "core/records/files_api/rename_entry_request_dto.h"
#include "core/records/files_api/upload_conflict_dto.h"
#include "core/records/files_api/upload_file_metadata_dto.h"
#include "core/records/nearby_devices_state.h"
#include "core/records/network_state.h"
#include "core/records/pair_dto.h"
#include "core/records/recent_file_entry.h"
#include "core/records/register_dto.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>

namespace wendaro {
namespace {

// Reports problems with ADD_FAILURE because gtest's fatal assertions need a function returning
// void. The test goes on with an empty value after that, so the caller has to check what it
// received before decoding it.
JsonValue readFixture(const QString& name)
{
    QFile file(testing::sourcePath(QStringLiteral("tests/core/records/fixtures/")) + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << name.toStdString();
        return {};
    }
    QString error;
    const std::optional<JsonValue> value = JsonValue::parse(file.readAll(), &error);
    if (!value) {
        ADD_FAILURE() << name.toStdString() << ": " << error.toStdString();
        return {};
    }
    return *value;
}

// Decodes the stored form, checks that the record survives another trip, and gives the
// record's own object form back for comparison with the stored one.
template <class R> JsonValue reencode(const JsonValue& stored)
{
    // The decoded record takes two ways out: through JSON text and back, which must give an equal
    // record, and through toMap for the caller's comparison. A failed first check is not fatal, so
    // the caller still gets its value.
    const R record = fromMap<R>(stored);
    EXPECT_EQ(fromJsonText<R>(toJsonText(record)), record) << toText(record).toStdString();
    return toMap(record);
}

template <class R> bool decodesEqualWithExtraMember(const JsonValue& stored)
{
    // Works on a copy, because the same stored value is decoded again below as the reference.
    JsonValue extended = stored;
    // The foreign member holds an object rather than a plain number, so a nested value has to be
    // skipped as well.
    extended.insert(
        QStringLiteral("someFutureField"), JsonValue(JsonValue::Object { { QStringLiteral("x"), 1 } }));
    return fromMap<R>(extended) == fromMap<R>(stored);
}

// The function pointers hide the record type, which lets one parameter type, and so one test body,
// serve unrelated records.
struct GoldenCase {
    const char* fixture;
    JsonValue (*reencode)(const JsonValue&);
    bool (*ignoresUnknownMembers)(const JsonValue&);
};

template <class R> constexpr GoldenCase golden(const char* fixture)
{
    return { fixture, &reencode<R>, &decodesEqualWithExtraMember<R> };
}

class RecordGolden : public ::testing::TestWithParam<GoldenCase> { };

TEST_P(RecordGolden, RoundTripsTheStoredFormMemberForMember)
{
    const JsonValue stored = readFixture(QString::fromLatin1(GetParam().fixture));
    // Fatal on purpose: without an object there is nothing sensible to decode.
    ASSERT_TRUE(stored.isObject());
    // JsonValue compares object members in order, so this also pins the field order.
    EXPECT_EQ(GetParam().reencode(stored), stored) << GetParam().reencode(stored).toJsonText().toStdString();
    EXPECT_TRUE(GetParam().ignoresUnknownMembers(stored));
}

// A new record needs a line here and a fixture holding the members toMap writes, in the order of
// the record's fields.
INSTANTIATE_TEST_SUITE_P(AllRecords, RecordGolden,
    ::testing::Values(golden<Device>("device.json"), golden<RegisterDto>("register_dto.json"),
        golden<PairDto>("pair_dto.json"), golden<NetworkState>("network_state.json"),
        golden<NearbyDevicesState>("nearby_devices_state.json"),
        golden<FavoriteDevice>("favorite_device.json"), golden<RecentFileEntry>("recent_file_entry.json"),
        golden<FileRootDto>("file_root_dto.json"),
        golden<FileRootsResponseDto>("file_roots_response_dto.json"),
        golden<FileEntryDto>("file_entry_dto.json"), golden<FileListDto>("file_list_dto.json"),
        golden<FileTreeEventDto>("file_tree_event_dto.json"),
        golden<CreateFolderRequestDto>("create_folder_request_dto.json"),
        golden<RenameEntryRequestDto>("rename_entry_request_dto.json"),
        golden<DeleteEntryRequestDto>("delete_entry_request_dto.json"),
        golden<DeleteEntryResponseDto>("delete_entry_response_dto.json"),
        golden<UploadFileMetadataDto>("upload_file_metadata_dto.json"),
        golden<PrepareUploadRequestDto>("prepare_upload_request_dto.json"),
        golden<PreparedUploadFileDto>("prepared_upload_file_dto.json"),
        golden<PrepareUploadResponseDto>("prepare_upload_response_dto.json"),
        golden<UploadConflictDto>("upload_conflict_dto.json"),
        golden<CancelUploadRequestDto>("cancel_upload_request_dto.json")),
    [](const ::testing::TestParamInfo<GoldenCase>& info) {
        // Gtest accepts letters, digits and underscores in a parameter name, so "device.json"
        // becomes "device". The names must also be unique, so two fixtures may not share the part
        // before the first dot.
        return QString::fromLatin1(info.param.fixture).section(QLatin1Char('.'), 0, 0).toStdString();
    });

} // namespace
} // namespace wendaro
