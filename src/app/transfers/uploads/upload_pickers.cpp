#include "transfers/uploads/upload_pickers.h"

#include "transfers/uploads/local_path_upload_file.h"
#include "transfers/uploads/picked_upload_file.h"
#include "translations/locale_settings.h"

#include <cmath>
#include <qcoro/qcorotimer.h>
#include <QTimer>

namespace wendaro {
namespace {

bool g_foregroundSuppressed = false;

class ForegroundSuppression {
public:
    ForegroundSuppression() { g_foregroundSuppressed = true; }
    ~ForegroundSuppression() { g_foregroundSuppressed = false; }
    ForegroundSuppression(const ForegroundSuppression&) = delete;
    ForegroundSuppression& operator=(const ForegroundSuppression&) = delete;
};

QCoro::Task<void> restoreBrightnessLater(UploadPickerContext context)
{
    // After the next frame and half a second, when the picker's own styling has settled.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(500);
    co_await timer;
    if (context.isMounted() && context.restoreBrightness)
        context.restoreBrightness();
}

} // namespace

bool foregroundNotificationsSuppressed()
{
    return g_foregroundSuppressed;
}

MediaPickerOptions mediaPickerOptions(double screenWidth, double devicePixelRatio)
{
    MediaPickerOptions options;
    options.gridThumbnailPixels = int(std::floor((screenWidth - 3) * devicePixelRatio)) / 4;
    options.albumThumbnailPixels = int(std::lround(80 * devicePixelRatio));
    return options;
}

QCoro::Task<QList<UploadSourceFilePtr>> pickFilesForUpload(UploadPickerContext context)
{
    ForegroundSuppression suppression;
    std::function<void()> closeBusy;
    if (context.android && context.isMounted() && context.showBusyDialog)
        closeBusy = context.showBusyDialog();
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
    }
    if (failed && context.isMounted() && context.showErrorSnackBar)
        context.showErrorSnackBar(currentTranslations()->errors().noFilePermission());
    if (closeBusy)
        closeBusy();
    co_return files;
}

QCoro::Task<QList<UploadSourceFilePtr>> pickMediaForUpload(UploadPickerContext context, MediaKind kind)
{
    QList<UploadSourceFilePtr> files;
    bool permissionDenied = false;
    std::optional<QString> failure;
    try {
        if (!context.mediaPicker)
            throw std::runtime_error("no media library");
        auto picking = context.mediaPicker->pick(
            kind, mediaPickerOptions(context.screenWidth, context.devicePixelRatio));
        const std::optional<QList<PickedMediaAsset>> assets = co_await picking;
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
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (permissionDenied) {
        if (context.isMounted() && context.confirmPhotoAccess) {
            auto asking = context.confirmPhotoAccess();
            const bool open = co_await asking;
            if (open && context.openAppSystemSettings)
                context.openAppSystemSettings();
        }
    } else if (context.isMounted() && context.showErrorSnackBar) {
        context.showErrorSnackBar(*failure);
    }
    auto restoring = restoreBrightnessLater(context);
    co_await restoring;
    co_return QList<UploadSourceFilePtr> {};
}

} // namespace wendaro
