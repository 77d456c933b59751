/*
 * Runs the system pickers for files and for photos or videos and turns what was chosen into upload
 * sources. Both entry coroutines await the picker, then the conversion, and turn exceptions into
 * an empty list. The screen may go away during an await, so messages are shown only after asking
 * context.isMounted() again. The file path also holds a process-wide flag, which
 * foregroundNotificationsSuppressed reports.
 */
#include "transfers/uploads/upload_pickers.h"

#include "core/logging/failure_text.h"
#include "core/logging/logger.h"
#include "transfers/uploads/local_path_upload_file.h"
#include "transfers/uploads/picked_upload_file.h"
#include "translations/locale_settings.h"

#include <cmath>
#include <qcoro/qcorotimer.h>
#include <QTimer>

namespace wendaro {
namespace {

const Logger kLog(QStringLiteral("UploadPickers"));

bool g_foregroundSuppressed = false;

class ForegroundSuppression {
public:
    ForegroundSuppression() { g_foregroundSuppressed = true; }
    ~ForegroundSuppression() { g_foregroundSuppressed = false; }
    ForegroundSuppression(const ForegroundSuppression&) = delete;
    ForegroundSuppression& operator=(const ForegroundSuppression&) = delete;
};

// The context is copied into the coroutine, so the screen object stays alive during the wait;
// whether it is still shown is tested only afterwards.
QCoro::Task<void> restoreBrightnessLater(UploadPickerContext context)
{
    // After the next frame and half a second, when the picker's own styling has settled.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(500);
    co_await timer;
    if (context.isMounted())
        context.screen->restoreBrightness();
}

} // namespace

bool foregroundNotificationsSuppressed()
{
    return g_foregroundSuppressed;
}

MediaPickerOptions mediaPickerOptions(double screenWidth, double devicePixelRatio)
{
    MediaPickerOptions options;
    // Rounded down before the integer division by 4: width 393 at ratio 2.75 gives 1072.5, then
    // 1072, then 268.
    options.gridThumbnailPixels = int(std::floor((screenWidth - 3) * devicePixelRatio)) / 4;
    options.albumThumbnailPixels = int(std::lround(80 * devicePixelRatio));
    return options;
}

QCoro::Task<QList<UploadSourceFilePtr>> pickFilesForUpload(UploadPickerContext context)
{
    // A local of the coroutine lives across its awaits, so the flag stays set from here until the
    // function ends, on success or failure.
    ForegroundSuppression suppression;
    std::function<void()> closeBusy;
    if (context.android && context.isMounted())
        closeBusy = context.screen->showBusyDialog();
    QList<UploadSourceFilePtr> files;
    bool failed = false;
    try {
        if (!context.filePicker)
            throw std::runtime_error("no file picker");
        auto picking = context.filePicker->pickFiles();
        const QList<PickedFilePtr> picked = co_await picking;
        auto making = makePickedUploadFiles(picked);
        files = co_await making;
    } catch (...) {
        failed = true;
        files.clear();
        kLog.warning(QStringLiteral("Picking files to upload failed"), failureText(std::current_exception()));
    }
    if (failed && context.isMounted())
        context.screen->showErrorSnackBar(currentTranslations()->errors().noFilePermission());
    // Empty unless the dialog was opened above. It is called after success and failure alike, even
    // when the screen has gone meanwhile.
    if (closeBusy)
        closeBusy();
    co_return files;
}

QCoro::Task<QList<UploadSourceFilePtr>> pickMediaForUpload(UploadPickerContext context, MediaKind kind)
{
    QList<UploadSourceFilePtr> files;
    // co_await is not allowed in a catch handler, so the handler only sets this and the sheet is
    // awaited after the try block.
    bool permissionDenied = false;
    try {
        if (!context.mediaPicker)
            throw std::runtime_error("no media library");
        auto picking = context.mediaPicker->pick(
            kind, mediaPickerOptions(context.screenWidth, context.devicePixelRatio));
        const std::optional<QList<PickedMediaAsset>> assets = co_await picking;
        // No list means the picker was closed: the empty list goes back without a message or the
        // brightness step.
        if (!assets)
            co_return files;
        for (const PickedMediaAsset& asset : *assets) {
            if (!asset.filePath)
                continue;
            auto making = makeLocalPathUploadFile(*asset.filePath, asset.title.value_or(QString()));
            std::shared_ptr<LocalPathUploadFile> file = co_await making;
            files.append(file);
        }
        co_return files;
    } catch (const MediaPermissionError&) {
        permissionDenied = true;
    } catch (...) {
        // The library's own words are no text for a person: they go to the log.
        kLog.warning(QStringLiteral("Picking media to upload failed"), failureText(std::current_exception()));
    }
    if (permissionDenied) {
        if (context.isMounted()) {
            const std::shared_ptr<UploadPickerScreen> screen = context.screen;
            auto asking = screen->confirmPhotoAccess();
            const bool open = co_await asking;
            if (open)
                screen->openAppSystemSettings();
        }
    } else if (context.isMounted()) {
        context.screen->showErrorSnackBar(currentTranslations()->common().error());
    }
    auto restoring = restoreBrightnessLater(context);
    co_await restoring;
    co_return QList<UploadSourceFilePtr> {};
}

} // namespace wendaro
