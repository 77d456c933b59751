/*
 * Tests the sources that files to upload come from: local paths, picked files, the media library,
 * and the sheet that offers the choice. Temporary files and fake pickers feed the production
 * functions, whose coroutine tasks are run to their end so that results can be compared directly.
 * The picker tests share a fixture that puts both fakes and a recording screen into one context.
 * Flags on the fakes select success, refusal or failure before a call, and counters on the fixture
 * show afterwards what the screen was asked to do. Those counters add up within a test, so later
 * expectations include earlier calls.
 */
#include "support/await_task.h"
#include "support/captured_log.h"
#include "support/test_env.h"
#include "transfers/uploads/add_files_menu.h"
#include "transfers/uploads/local_path_upload_file.h"
#include "transfers/uploads/picked_upload_file.h"
#include "transfers/uploads/upload_pickers.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// Creates missing parent folders first, because opening a file for writing does not. The local
// QFile closes on return, which flushes the data, so the caller can read the path at once. An
// existing file of the same name is truncated.
QString writeFile(const QString& name, const QByteArray& data)
{
    const QString path = testRoot() + QStringLiteral("/sources/") + name;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    return path;
}

// Joins chunks until the stream yields no value. The loop tests the optional and not the bytes, so
// an empty chunk would not end it early.
QByteArray readAll(ByteStream& stream)
{
    QByteArray bytes;
    while (std::optional<QByteArray> chunk = runTask(stream.next()))
        bytes += *chunk;
    return bytes;
}

// A picked file as a phone picker may give it: maybe no path, maybe its own type.
class FakePickedFile : public PickedFile {
public:
    FakePickedFile(QString path, std::optional<QString> type, QByteArray data)
        : m_path(std::move(path))
        , m_type(std::move(type))
        , m_data(std::move(data))
    {
    }
    QString path() const override { return m_path; }
    std::optional<QString> mimeType() const override { return m_type; }
    QCoro::Task<qint64> length() const override { co_return m_data.size(); }
    // There is no stream behind this fake, so tests using it can check names, types and sizes but
    // must not read content.
    std::unique_ptr<ByteStream> openRead() const override { return nullptr; }

private:
    QString m_path;
    std::optional<QString> m_type;
    QByteArray m_data;
};

TEST(UploadSources, LocalPathFilesReadTheirStatusNameTypeAndBytes)
{
    // 600 * 1024 + 3 is 614403 bytes. The odd 3 bytes mean that a reader working in whole
    // kilobytes has to deliver a shorter last piece, and a lost tail would show in the comparison.
    const QByteArray data(600 * 1024 + 3, 'z');
    // The upper-case extension checks that the type lookup ignores case while the name keeps its
    // spelling.
    const QString path = writeFile(QStringLiteral("photo.JPG"), data);
    const std::shared_ptr<LocalPathUploadFile> file = runTask(makeLocalPathUploadFile(path));
    EXPECT_EQ(file->name(), QStringLiteral("photo.JPG"));
    EXPECT_EQ(file->size(), data.size());
    EXPECT_EQ(file->mimeType(), QStringLiteral("image/jpeg"));
    EXPECT_EQ(file->modifiedMs(), QFileInfo(path).lastModified().toMSecsSinceEpoch());
    EXPECT_EQ(file->localFile(), path);
    EXPECT_EQ(file->id().size(), 36);
    std::unique_ptr<ByteStream> first = file->openRead();
    EXPECT_EQ(readAll(*first), data);
    std::unique_ptr<ByteStream> again = file->openRead(); // every stream starts at the first byte
    EXPECT_EQ(readAll(*again), data);

    // A given name is kept even when empty; no extension means no type.
    const std::shared_ptr<LocalPathUploadFile> untitled = runTask(makeLocalPathUploadFile(path, QString()));
    // Qt treats a null and an empty QString as equal, so this accepts either, but not a fallback
    // to photo.JPG.
    EXPECT_EQ(untitled->name(), QString());
    const std::shared_ptr<LocalPathUploadFile> plain
        = runTask(makeLocalPathUploadFile(writeFile(QStringLiteral("blob"), "x")));
    EXPECT_FALSE(plain->mimeType());
    EXPECT_NE(plain->id(), file->id());

    // A path with nothing behind it must fail while the source is being made, not later at the
    // first read.
    EXPECT_THROW(
        runTask(makeLocalPathUploadFile(testRoot() + QStringLiteral("/sources/none"))), std::exception);
}

TEST(UploadSources, PickedFilesTakeTheirNameFromThePathAndPreferThePickersType)
{
    struct Case {
        const char* name;
        QString path;
        std::optional<QString> type;
        QString expectedName;
        std::optional<QString> expectedType;
        bool hasLocalFile;
        bool hasModified;
    };
    const QString real = writeFile(QStringLiteral("notes.txt"), "abc");
    // The last path does not exist on disk, yet a local file is still expected: that value depends
    // on having a path, while the modified time needs a real file. Its name has no extension
    // either, so video/mp4 can only come from the picker.
    const Case cases[] = {
        { "a desktop file", real, std::nullopt, "notes.txt", "text/plain", true, true },
        { "no path at all", QString(), std::nullopt, QString(), std::nullopt, false, false },
        { "picker's own type wins", "/gone/clip", QStringLiteral("video/mp4"), "clip", "video/mp4", true,
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto picked = std::make_shared<FakePickedFile>(c.path, c.type, "abc");
        const std::shared_ptr<PickedUploadFile> file = runTask(makePickedUploadFile(picked));
        EXPECT_EQ(file->name(), c.expectedName);
        EXPECT_EQ(file->mimeType(), c.expectedType);
        // The size comes from the picker's length(), so it is 3 even with no path or a path to
        // nothing.
        EXPECT_EQ(file->size(), 3);
        EXPECT_EQ(file->localFile().has_value(), c.hasLocalFile);
        EXPECT_EQ(file->modifiedMs().has_value(), c.hasModified);
    }
}

class FakeMediaPicker : public MediaLibraryPicker {
public:
    QCoro::Task<std::optional<QList<PickedMediaAsset>>> pick(
        MediaKind kind, MediaPickerOptions options) override
    {
        // Recorded before any throw, so refused and failed requests are counted too.
        kinds.append(kind);
        asked = options;
        // Refusal is tested before failure, so with both flags set the permission error wins.
        if (denied)
            throw MediaPermissionError();
        if (fails)
            throw std::runtime_error("PHPhotosErrorDomain 3311");
        co_return answer;
    }
    std::optional<QList<PickedMediaAsset>> answer;
    bool denied = false;
    bool fails = false;
    QList<MediaKind> kinds;
    MediaPickerOptions asked;
};

class FakePhonePicker : public PhoneFilePicker {
public:
    QCoro::Task<QList<PickedFilePtr>> pickFiles() override
    {
        // Sampled during the call, because the suppression is expected to be gone once the pick
        // returns.
        suppressedWhilePicking = foregroundNotificationsSuppressed();
        if (fails)
            throw std::runtime_error("denied");
        co_return files;
    }
    QList<PickedFilePtr> files;
    bool fails = false;
    bool suppressedWhilePicking = false;
};

struct PickerTest : ::testing::Test {
    // The screen that opened the pickers, as the test plays it: it notes what was shown and
    // asked, and answers the photo access sheet with `openSettings`.
    class RecordingScreen final : public UploadPickerScreen {
    public:
        explicit RecordingScreen(PickerTest& test)
            : m_test(test)
        {
        }
        // Reads the fixture's flag at each call, so a test can take the screen away after the
        // context has been built.
        bool isMounted() const override { return m_test.mounted; }
        void showErrorSnackBar(QString text) override { m_test.errors.append(text); }
        std::function<void()> showBusyDialog() override
        {
            ++m_test.busyShown;
            // The closer captures the fixture and not the screen object, and counts each call, so
            // a dialog closed twice would show up as a wrong total.
            return [test = &m_test] { ++test->busyClosed; };
        }
        QCoro::Task<bool> confirmPhotoAccess() override
        {
            ++m_test.accessSheets;
            const bool open = m_test.openSettings;
            co_return open;
        }
        void openAppSystemSettings() override { ++m_test.settingsOpened; }
        void restoreBrightness() override { ++m_test.brightnessRestored; }

    private:
        PickerTest& m_test;
    };

    // Members are initialised before this body runs, so both fakes already exist here. The context
    // shares them, which lets a test change a fake after setup and have the next pick see it.
    PickerTest()
    {
        context.screen = std::make_shared<RecordingScreen>(*this);
        context.screenWidth = 393;
        context.devicePixelRatio = 3;
        context.mediaPicker = media;
        context.filePicker = phone;
    }
    std::shared_ptr<FakeMediaPicker> media = std::make_shared<FakeMediaPicker>();
    std::shared_ptr<FakePhonePicker> phone = std::make_shared<FakePhonePicker>();
    UploadPickerContext context;
    bool mounted = true;
    QStringList errors;
    bool openSettings = true;
    int accessSheets = 0;
    int settingsOpened = 0;
    int brightnessRestored = 0;
    int busyShown = 0;
    int busyClosed = 0;
};

TEST_F(PickerTest, LibraryAssetsKeepTheirOrderSkipMissingFilesAndDeniedAccessOffersTheSettings)
{
    const QString a = writeFile(QStringLiteral("IMG_1.HEIC"), "1");
    const QString b = writeFile(QStringLiteral("IMG_2.MOV"), "22");
    // The middle asset has no file and must be dropped without disturbing the others: b, missing,
    // a becomes b, a. Since b sorts after a by name, sorting would be noticed too.
    media->answer = QList<PickedMediaAsset> { { b, QStringLiteral("Beach.mov") },
        { std::nullopt, QStringLiteral("cloud") }, { a, std::nullopt } };
    const QList<UploadSourceFilePtr> files = runTask(pickMediaForUpload(context, MediaKind::video));
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0]->name(), QStringLiteral("Beach.mov"));
    EXPECT_EQ(files[1]->name(), QString()); // an asset without a title
    // With the screen width of 393 and a pixel ratio of 3, the expected value is 390 * 3 = 1170,
    // and integer division by 4 gives 292.
    EXPECT_EQ(media->asked.gridThumbnailPixels, (390 * 3) / 4);
    EXPECT_EQ(media->asked.albumThumbnailPixels, 240);
    EXPECT_EQ(media->asked.maxAssets, 999);

    media->answer.reset(); // closed without a choice
    EXPECT_TRUE(runTask(pickMediaForUpload(context, MediaKind::image)).isEmpty());
    EXPECT_EQ(accessSheets, 0);

    media->denied = true;
    EXPECT_TRUE(runTask(pickMediaForUpload(context, MediaKind::image)).isEmpty());
    EXPECT_EQ(accessSheets, 1);
    EXPECT_EQ(settingsOpened, 1);
    // One restore in total over the three picks of this test, the last of which was refused.
    EXPECT_EQ(brightnessRestored, 1);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(PickerTest, ThePhoneFilePickerSuppressesForegroundEventsAndReportsNoPermission)
{
    context.android = true;
    phone->files = { std::make_shared<FakePickedFile>(QStringLiteral("/x/a.pdf"), std::nullopt, "pdf") };
    const QList<UploadSourceFilePtr> files = runTask(pickFilesForUpload(context));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0]->mimeType(), QStringLiteral("application/pdf"));
    EXPECT_TRUE(phone->suppressedWhilePicking);
    EXPECT_FALSE(foregroundNotificationsSuppressed());
    EXPECT_EQ(busyShown, 1);
    EXPECT_EQ(busyClosed, 1);

    phone->fails = true;
    EXPECT_TRUE(runTask(pickFilesForUpload(context)).isEmpty());
    EXPECT_EQ(errors, QStringList { "No permission to access files" });
    // The suppression must also be lifted when the picker throws, or it would outlast the failed
    // pick.
    EXPECT_FALSE(foregroundNotificationsSuppressed());
    // The total is 2 because the failed pick has to close its busy dialog as well.
    EXPECT_EQ(busyClosed, 2);
}

TEST_F(PickerTest, TheAddFilesSheetClosesFirstAndPicksOnlyWhileItsScreenIsThere)
{
    phone->files = { std::make_shared<FakePickedFile>(QStringLiteral("/x/a.pdf"), std::nullopt, "pdf") };
    QStringList order;
    QList<int> picked;
    // The callbacks hold references to order and picked, which are declared before the menu and so
    // outlive it.
    auto menu = std::make_unique<AddFilesMenu>(
        context, [&] { order.append(QStringLiteral("closed")); },
        [&](QList<UploadSourceFilePtr> files) {
            order.append(QStringLiteral("picked"));
            picked.append(int(files.size()));
        });
    EXPECT_EQ(menu->title(), QStringLiteral("Add files to upload"));
    EXPECT_EQ(menu->rowTitles(), (QStringList { "Files", "Images", "Videos" }));
    EXPECT_EQ(menu->rowSubtitles()[2], QStringLiteral("Select videos from the gallery"));

    runVoidTask(menu->choose(AddFilesMenu::Row::files));
    // An engaged but empty list differs from no answer: it is a choice of nothing, and gives the 0
    // in the expected { 1, 0 }.
    media->answer = QList<PickedMediaAsset> {};
    runVoidTask(menu->choose(AddFilesMenu::Row::images));
    EXPECT_EQ(picked, (QList<int> { 1, 0 })); // an empty choice is handed over too
    EXPECT_EQ(media->kinds, QList { MediaKind::image });

    // Without its screen the sheet still reports that it closed, but neither asks the library nor
    // hands over files. The one recorded kind is left from the images row.
    mounted = false;
    order.clear();
    runVoidTask(menu->choose(AddFilesMenu::Row::videos));
    EXPECT_EQ(order, QStringList { "closed" });
    EXPECT_EQ(media->kinds.size(), 1);
}

TEST_F(PickerTest, ALibraryFailureShowsTheErrorTextAndLogsItsDetail)
{
    media->fails = true;
    CapturedLog log;
    EXPECT_TRUE(runTask(pickMediaForUpload(context, MediaKind::image)).isEmpty());
    // The user sees only a general text, while the picker's own message goes to the log.
    EXPECT_EQ(errors, QStringList { "Error" });
    EXPECT_TRUE(log.has({ "Picking media to upload failed", "PHPhotosErrorDomain 3311" }))
        << log.text().toStdString();
    EXPECT_EQ(brightnessRestored, 1);

    phone->fails = true;
    EXPECT_TRUE(runTask(pickFilesForUpload(context)).isEmpty());
    EXPECT_TRUE(log.has({ "Picking files to upload failed", "denied" })) << log.text().toStdString();
}

TEST_F(PickerTest, WithoutItsScreenAPickerAsksAndShowsNothing)
{
    struct Case {
        const char* name;
        std::shared_ptr<UploadPickerScreen> screen;
        bool mounted;
    };
    // The second case keeps its own reference to the screen. The first round clears
    // context.screen, so without this copy the screen would be destroyed and could not be put
    // back.
    const Case cases[] = {
        { "no screen was given", nullptr, true },
        { "the screen has gone", context.screen, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context.screen = c.screen;
        mounted = c.mounted;
        // The flags carry over between rounds. In the second, the media fake still has its failure
        // flag set, but refusal is tested first, so both error paths run again.
        context.android = true;
        phone->fails = true;
        EXPECT_TRUE(runTask(pickFilesForUpload(context)).isEmpty());
        media->denied = true;
        EXPECT_TRUE(runTask(pickMediaForUpload(context, MediaKind::image)).isEmpty());
        // Must be cleared, or the refusal would hide the general failure tried next.
        media->denied = false;
        media->fails = true;
        EXPECT_TRUE(runTask(pickMediaForUpload(context, MediaKind::video)).isEmpty());
        // Checked inside the loop so that a stray message or dialog is traced to the case that
        // caused it.
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_EQ(busyShown, 0);
        EXPECT_EQ(accessSheets, 0);
        EXPECT_EQ(settingsOpened, 0);
        EXPECT_EQ(brightnessRestored, 0);
    }
}

} // namespace
} // namespace wendaro
