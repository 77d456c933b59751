/*
 * Pins the names, fallbacks, bit numbers and paths that belong to the enums. Names are compared as
 * whole joined lists, so a value that is added, renamed or moved shows up. Decoding is checked for
 * enums that fall back to a default value and for those that fail, where decodeFailure supplies
 * the error's text for comparison. The mask and route tests also use enumValues, so that they
 * notice values which the written-out cases leave out.
 */
#include "../records/mapping_failure.h"
#include "core/enums/api_route.h"
#include "core/enums/device_type.h"
#include "core/enums/file_entry_kind.h"
#include "core/enums/recent_file_action.h"
#include "core/enums/recent_file_direction.h"
#include "core/enums/upload_conflict_policy.h"
#include "core/records/record.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

// The decoded value is dropped, as only the failure matters. E cannot be deduced from the
// argument, so callers have to name it.
template <class E> QString decodeFailure(const JsonValue& value)
{
    return testing::mappingFailure([&] { decodeJson<E>(value); });
}

TEST(SerialisedEnums, WriteTheirValueNamesInDeclarationOrder)
{
    EXPECT_EQ(enumValueNames(DeviceType {}).join(u','),
        QStringLiteral("android,ios,mac,windows,linux,unknown,thisDevice"));
    EXPECT_EQ(enumValueNames(FileEntryKind {}).join(u','), QStringLiteral("directory,file"));
    EXPECT_EQ(enumValueNames(RecentFileAction {}).join(u','),
        QStringLiteral("download,save,upload,createFolder,rename,trash,delete,openLocal"));
    EXPECT_EQ(enumValueNames(RecentFileDirection {}).join(u','), QStringLiteral("incoming,outgoing,local"));
    // `delete` is a C++ keyword, so the enumerator carries an underscore that its written name
    // leaves out.
    EXPECT_EQ(encodeJson(RecentFileAction::delete_), JsonValue("delete"));
    EXPECT_EQ(encodeJson(RecentFileAction::createFolder), JsonValue("createFolder"));
    EXPECT_EQ(encodeJson(DeviceType::thisDevice), JsonValue("thisDevice"));
    EXPECT_EQ(encodeJson(UploadConflictPolicy::keepBoth), JsonValue("keepBoth"));
    EXPECT_EQ(enumText(DeviceType::windows), QStringLiteral("DeviceType.windows"));
    EXPECT_EQ(enumText(RecentFileAction::delete_), QStringLiteral("RecentFileAction.delete"));
    // Every name reads back as its own value.
    for (const RecentFileAction action : enumValues<RecentFileAction>()) {
        EXPECT_EQ(decodeJson<RecentFileAction>(encodeJson(action)), action);
    }
}

TEST(SerialisedEnums, UnknownNamesFallBackOrFail)
{
    struct Case {
        JsonValue text;
        DeviceType expected;
    };
    // Names match by exact case, so "Mac" is unknown. The number 2 is not taken as an index
    // either, which would have given mac.
    for (const Case& c :
        { Case { "mac", DeviceType::mac }, { "Mac", DeviceType::unknown }, { "unknown", DeviceType::unknown },
            { "", DeviceType::unknown }, { JsonValue(2), DeviceType::unknown } }) {
        EXPECT_EQ(decodeJson<DeviceType>(c.text), c.expected) << c.text.toJsonText().toStdString();
    }
    // This enum has no value for unknown names; they read as file.
    EXPECT_EQ(decodeJson<FileEntryKind>("folder"), FileEntryKind::file);
    EXPECT_EQ(decodeJson<FileEntryKind>("directory"), FileEntryKind::directory);

    // Begins with the quote that closes the name, which is why the expected texts below leave
    // theirs open.
    const QString hint = QStringLiteral(
        "', did you use the correct mode or case-style or forgot to specify a default value?");
    EXPECT_EQ(decodeFailure<RecentFileAction>("moved"),
        QStringLiteral("Failed to decode (RecentFileAction)[moved]: No enum value matches 'moved") + hint);
    EXPECT_EQ(decodeFailure<RecentFileDirection>("Incoming"),
        QStringLiteral("Failed to decode (RecentFileDirection)[Incoming]: No enum value matches 'Incoming")
            + hint);
    // The enumerator's C++ spelling is no written name: only "delete" decodes.
    EXPECT_EQ(decodeFailure<RecentFileAction>("delete_"),
        QStringLiteral("Failed to decode (RecentFileAction)[delete_]: No enum value matches 'delete_")
            + hint);
}

TEST(DeviceTypeMask, BitNStandsForTheTypeWithIndexN)
{
    // 40 is 8 + 32, so bits 3 and 5 are set: windows has index 3 and unknown index 5.
    EXPECT_EQ(deviceTypesInMask(40), (QList<DeviceType> { DeviceType::windows, DeviceType::unknown }));
    // Indexes 0 and 6 give 1 + 64.
    EXPECT_EQ(deviceTypeMask({ DeviceType::android, DeviceType::thisDevice }), 65);
    EXPECT_EQ(deviceTypesInMask(0), QList<DeviceType> {});
    // There and back with all seven types, a mask of 127; the list comes out in declaration order.
    // Moving a type in the enum would change what a mask means.
    EXPECT_EQ(deviceTypesInMask(deviceTypeMask(enumValues<DeviceType>())), enumValues<DeviceType>());
    EXPECT_EQ(deviceTypesInMask(128), QList<DeviceType> {}); // no type has that bit
}

TEST(ApiRoutes, EachRouteCarriesItsPath)
{
    const std::pair<ApiRoute, const char*> routes[] = {
        { ApiRoute::info, "/zelcor/remote/info" },
        { ApiRoute::hello, "/zelcor/remote/hello" },
        { ApiRoute::pair, "/zelcor/remote/pair" },
        { ApiRoute::show, "/zelcor/remote/show" },
        { ApiRoute::fileRoots, "/zelcor/remote/wendaro/roots" },
        { ApiRoute::fileList, "/zelcor/remote/wendaro/list" },
        { ApiRoute::fileTree, "/zelcor/remote/wendaro/tree" },
        { ApiRoute::fileContent, "/zelcor/remote/wendaro/content" },
        { ApiRoute::fileFolderCreate, "/zelcor/remote/wendaro/folder/create" },
        { ApiRoute::fileEntryRename, "/zelcor/remote/wendaro/entry/rename" },
        { ApiRoute::fileEntryDelete, "/zelcor/remote/wendaro/entry/delete" },
        { ApiRoute::fileUploadPrepare, "/zelcor/remote/wendaro/upload/prepare" },
        { ApiRoute::fileUploadContent, "/zelcor/remote/wendaro/upload/content" },
        { ApiRoute::fileUploadCancel, "/zelcor/remote/wendaro/upload/cancel" },
    };
    // Ties the table to the enum: a route added without a row here fails at this line, where the
    // loop below would pass over it.
    ASSERT_EQ(std::size(routes), size_t(enumValues<ApiRoute>().size()));
    for (const auto& [route, path] : routes) {
        EXPECT_EQ(apiRoutePath(route), QString::fromLatin1(path)) << enumText(route).toStdString();
    }
}

} // namespace
} // namespace wendaro
