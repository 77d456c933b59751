/*
 * Turns a caught exception into the kind, code and text the browser shows, and keeps a
 * FileSourceError so that listingErrorMessage can later word it for a folder listing.
 */
#include "screens/browser/browser_failure.h"

#include "screens/common/action_launcher.h"
#include "translations/file_failure_text.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

namespace wendaro {

BrowserFailure BrowserFailure::from(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const FileSourceError& failure) {
        return { failure.isLocal() ? Kind::local : Kind::remote, failure.errorCode(),
            fileFailureText(failure, FileFailureView::notice), failure };
    } catch (...) {
        return { Kind::other, FileErrorCode::other, personFailureText(std::current_exception()),
            std::nullopt };
    }
}

QString listingErrorMessage(const BrowserFailure& failure, const QString& sourceName)
{
    // Without a stored FileSourceError the failure's own text is not used: other exceptions read
    // as a lost connection.
    if (failure.error)
        return fileFailureText(*failure.error, FileFailureView::folderListing, sourceName);
    return currentTranslations()->errors().connectionLost();
}

} // namespace wendaro
