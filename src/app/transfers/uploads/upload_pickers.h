#pragma once

#include "transfers/uploads/picked_file.h"
#include "transfers/uploads/upload_source_file.h"

#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <QList>
#include <stdexcept>

namespace wendaro {

// The desktop dialog for several files of any type; empty when the user cancels. The
// pages give the dialog of their toolkit; tests give their own.
class LocalFilesPicker {
public:
    virtual ~LocalFilesPicker() = default;
    virtual QCoro::Task<QList<PickedFilePtr>> pickLocalFiles() = 0;
};

// The phone's file picker; throws when it cannot be used.
class PhoneFilePicker {
public:
    virtual ~PhoneFilePicker() = default;
    virtual QCoro::Task<QList<PickedFilePtr>> pickFiles() = 0;
};

enum class MediaKind { image, video };

// What the library picker is asked for.
struct MediaPickerOptions {
    int maxAssets = 999;
    int pageSize = 80;
    int gridColumns = 4;
    int gridThumbnailPixels = 0;
    int albumThumbnailPixels = 0;
};

// The grid and album thumbnail sizes for a screen width and pixel ratio.
MediaPickerOptions mediaPickerOptions(double screenWidth, double devicePixelRatio);

// One chosen library asset: its stored file (none when the library has no file for it)
// and its title.
struct PickedMediaAsset {
    std::optional<QString> filePath;
    std::optional<QString> title;
};

// The library's permission is neither full nor limited.
class MediaPermissionError : public std::runtime_error {
public:
    MediaPermissionError()
        : std::runtime_error("photo library access denied")
    {
    }
};

// The photo and video library picker; none when it was closed without a choice.
class MediaLibraryPicker {
public:
    virtual ~MediaLibraryPicker() = default;
    virtual QCoro::Task<std::optional<QList<PickedMediaAsset>>> pick(
        MediaKind kind, MediaPickerOptions options)
        = 0;
};

// What the pickers ask of the screen that opened them; the screens implement it.
class UploadPickerScreen {
public:
    virtual ~UploadPickerScreen() = default;
    // Whether the screen that opened the picker is still shown.
    virtual bool isMounted() const = 0;
    virtual void showErrorSnackBar(QString text) = 0;
    // Shows the busy dialog that cannot be dismissed; the answer closes it.
    virtual std::function<void()> showBusyDialog() = 0;
    // The photo access sheet; true only when its button was chosen.
    virtual QCoro::Task<bool> confirmPhotoAccess() = 0;
    virtual void openAppSystemSettings() = 0;
    // Applies the window brightness noted before the picker opened.
    virtual void restoreBrightness() = 0;
};

// What the pickers need: the screen that opened them (none counts as a screen no longer
// shown, so nothing is picked and nothing shown), the platform and the pickers themselves.
struct UploadPickerContext {
    std::shared_ptr<UploadPickerScreen> screen;
    bool android = false;
    double screenWidth = 0;
    double devicePixelRatio = 1;
    std::shared_ptr<PhoneFilePicker> filePicker;
    std::shared_ptr<MediaLibraryPicker> mediaPicker;

    bool isMounted() const { return screen && screen->isMounted(); }
};

// While a system picker covers the application its going to the background and coming
// back are not reported; one flag for the whole process.
bool foregroundNotificationsSuppressed();

// The phone file picker's files as upload sources; failures show "No permission to access
// files" and give an empty list.
QCoro::Task<QList<UploadSourceFilePtr>> pickFilesForUpload(UploadPickerContext context);

// Chosen library assets as upload sources, in the order returned; assets without a stored
// file are skipped. Failures give an empty list after the photo access sheet (permission)
// or the error text, their detail going to the log. The window brightness is restored 500 ms
// after a failure.
QCoro::Task<QList<UploadSourceFilePtr>> pickMediaForUpload(UploadPickerContext context, MediaKind kind);

} // namespace wendaro
