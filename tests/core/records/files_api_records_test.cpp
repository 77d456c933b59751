/*
 * Checks the rules of the file-transfer records: extensions are normalised however an entry is
 * made, an unrecognised kind reads as a file, absent upload policies read as empty, and optional
 * members are written as null. The tests go through the constructor, the map form or JSON text,
 * depending on where the rule applies.
 */
#include "core/records/files_api/delete_entry_request_dto.h"
#include "core/records/files_api/file_entry_dto.h"
#include "core/records/files_api/file_tree_event_dto.h"
#include "core/records/files_api/prepare_upload_request_dto.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

TEST(FileEntryExtension, IsNormalisedOnEveryConstruction)
{
    struct Case {
        QString raw;
        const char* expected;
    };
    // Space around the text is trimmed and capitals are lowered. Letters and digits pass, as in
    // mp3, while a dot, a hyphen or a letter beyond ASCII empties the whole extension. Length
    // counts too: jpeg with four characters is kept, heics with five becomes empty.
    const Case cases[] = { { QStringLiteral("JPG"), "jpg" }, { QStringLiteral(" Png "), "png" },
        { QStringLiteral("jpeg"), "jpeg" }, { QStringLiteral("webp"), "webp" },
        { QStringLiteral("mp3"), "mp3" }, { QStringLiteral("heics"), "" }, { QStringLiteral("tar.gz"), "" },
        { QStringLiteral("a-b"), "" }, { QStringLiteral("ü"), "" }, { QStringLiteral(""), "" },
        { QStringLiteral("\tMP4\n"), "mp4" } };
    for (const Case& c : cases) {
        const FileEntryDto built(
            QStringLiteral("r"), QStringLiteral("x"), QStringLiteral("x"), FileEntryKind::file, c.raw);
        EXPECT_EQ(built.extension, QString::fromUtf8(c.expected)) << c.raw.toStdString();
        // The raw text is inserted after encoding, so it reaches fromMap untouched; set through
        // with(), it would already be normalised.
        const FileEntryDto decoded
            = fromMap<FileEntryDto>(toMap(FileEntryDto().with(&FileEntryDto::rootId, QStringLiteral("r")))
                                        .insert(QStringLiteral("extension"), c.raw));
        EXPECT_EQ(decoded.extension, QString::fromUtf8(c.expected)) << c.raw.toStdString();
    }
}

TEST(FileEntryKindField, OnlyDirectoryReadsAsAFolder)
{
    const QByteArray head = R"({"rootId":"r","relativePath":"a","name":"a","extension":"","kind":)";
    EXPECT_EQ(fromJsonText<FileEntryDto>(head + "\"directory\"}").kind, FileEntryKind::directory);
    // The match is exact, so a different case, another word or a number gives a file and raises no
    // error.
    for (const char* other : { "\"folder\"", "\"Directory\"", "\"file\"", "3" }) {
        EXPECT_EQ(fromJsonText<FileEntryDto>(head + other + "}").kind, FileEntryKind::file) << other;
    }
}

TEST(PrepareUploadRequest, MissingOrNullPoliciesReadAsEmpty)
{
    // The object is left open so that each tail can add a member or just close it. The size is
    // sent as text, "3", and must arrive as the number 3.
    const QByteArray head
        = R"({"pairId":"p","rootId":"r","parentPath":"","files":[{"id":"f","name":"n","size":"3"}])";
    for (const QByteArray& tail : { QByteArray("}"), QByteArray(R"(,"conflictPolicies":null})") }) {
        const PrepareUploadRequestDto request = fromJsonText<PrepareUploadRequestDto>(head + tail);
        EXPECT_TRUE(request.conflictPolicies.isEmpty());
        EXPECT_EQ(request.sessionId, std::nullopt);
        // Stops the test here if the list is empty, because first() below needs an element.
        ASSERT_EQ(request.files.size(), 1);
        EXPECT_EQ(request.files.first().size, 3);
    }
    // Policies are plain text: the host decides what an unknown one means.
    const PrepareUploadRequestDto odd
        = fromJsonText<PrepareUploadRequestDto>(head + R"(,"conflictPolicies":{"f":"overwrite"}})");
    EXPECT_EQ(odd.conflictPolicies.value(QStringLiteral("f")), QStringLiteral("overwrite"));
}

TEST(FilesApiRecords, OptionalMembersAreWrittenAsNull)
{
    // The empty braces leave the optional members without a value; each is still written, as null.
    EXPECT_EQ(toJsonText(FileTreeEventDto { QStringLiteral("done"), {}, {}, {} }),
        R"({"type":"done","entry":null,"code":null,"message":null})");
    EXPECT_EQ(toJsonText(DeleteEntryRequestDto {
                  QStringLiteral("p"), QStringLiteral("r"), QStringLiteral("a"), {} }),
        R"({"pairId":"p","rootId":"r","path":"a","permanentRetryToken":null})");
}

} // namespace
} // namespace wendaro
