#pragma once

#include "core/files/file_source_error.h"

#include <QString>

namespace wendaro {

// Where a person reads the failure of a file source.
enum class FileFailureView {
    // An error notice of an action.
    notice,
    // The notice of a paired device that could not be opened for browsing.
    deviceOpening,
    // The text a browser shows in place of a folder it could not list.
    folderListing,
};

// The one mapping from a file source's failure to the text a person reads: a paired host's
// message or this computer's code in a notice, a text of the application's own for the codes
// that have one. `deviceName` is the shown name of the device whose files these are.
QString fileFailureText(const FileSourceError& error, FileFailureView view, const QString& deviceName = {});

} // namespace wendaro
