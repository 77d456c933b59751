#include "translations/file_failure_text.h"

#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

namespace wendaro {

QString fileFailureText(const FileSourceError& error, FileFailureView view, const QString& deviceName)
{
    const auto texts = currentTranslations();
    const FileErrorCode code = error.errorCode();
    if (error.isLocal()) {
        // This computer's own roots: a folder that cannot be listed is gone from here.
        return view == FileFailureView::folderListing ? texts->errors().itemNoLongerAccessible()
                                                      : error.code();
    }
    // A paired host's answer, or the failure of a call that got none.
    switch (view) {
    case FileFailureView::notice:
        break;
    case FileFailureView::deviceOpening:
        if (code == FileErrorCode::readNotAllowed)
            return texts->devices().browsingDisabledOn(deviceName);
        break;
    case FileFailureView::folderListing:
        if (code == FileErrorCode::readNotAllowed)
            return texts->devices().browsingDisabledOn(deviceName);
        if (code == FileErrorCode::rootUnavailable || code == FileErrorCode::entryUnavailable)
            return texts->errors().itemNoLongerAccessible();
        return texts->errors().connectionLost();
    }
    return error.message();
}

} // namespace wendaro
