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

// What the pickers need of the screen that opened them.
struct UploadPickerContext {
    std::function<bool()> isMounted = [] { return true; };
    std::function<void(QString)> showErrorSnackBar;
    bool android = false;
    // Shows the busy dialog that cannot be dismissed; the answer closes it.
    std::function<std::function<void()>()> showBusyDialog;
    // The photo access sheet; true when its button was chosen.
    std::function<QCoro::Task<bool>()> confirmPhotoAccess;
    std::function<void()> openAppSystemSettings;
    // Applies the window brightness noted before the picker opened, 500 ms after it closed.
    std::function<void()> restoreBrightness;
    double screenWidth = 0;
    double devicePixelRatio = 1;
    std::shared_ptr<PhoneFilePicker> filePicker;
    std::shared_ptr<MediaLibraryPicker> mediaPicker;
};

// While a system picker covers the application its going to the background and coming
// back are not reported; one flag for the whole process.
bool foregroundNotificationsSuppressed();

// The phone file picker's files as upload sources; failures show "No permission to access
// files" and give an empty list.
QCoro::Task<QList<UploadSourceFilePtr>> pickFilesForUpload(UploadPickerContext context);

// Chosen library assets as upload sources, in the order returned; assets without a stored
// file are skipped. Failures give an empty list after the photo access sheet (permission)
// or the error's text.
QCoro::Task<QList<UploadSourceFilePtr>> pickMediaForUpload(UploadPickerContext context, MediaKind kind);

} // namespace wendaro
