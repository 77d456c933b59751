#include "screens/browser/browser_failure.h"

#include "hosting/files/file_host_error.h"
#include "screens/common/action_launcher.h"
#include "transfers/api/remote_api_exception.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

namespace wendaro {

BrowserFailure BrowserFailure::from(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const RemoteApiException& remote) {
        return { Kind::remote, remote.code(), remote.message() };
    } catch (const FileHostError& local) {
        return { Kind::local, local.code(), local.code() };
    } catch (...) {
        return { Kind::other, {}, personFailureText(std::current_exception()) };
    }
}

QString listingErrorMessage(const BrowserFailure& failure, const QString& sourceName)
{
    const auto texts = currentTranslations();
    switch (failure.kind) {
    case BrowserFailure::Kind::remote:
        if (failure.code == QLatin1String("read-not-allowed"))
            return texts->devices().browsingDisabledOn(sourceName);
        if (failure.code == QLatin1String("root-unavailable")
            || failure.code == QLatin1String("entry-unavailable"))
            return texts->errors().itemNoLongerAccessible();
        return texts->errors().connectionLost();
    case BrowserFailure::Kind::local:
        return texts->errors().itemNoLongerAccessible();
    case BrowserFailure::Kind::other:
        break;
    }
    return texts->errors().connectionLost();
}

} // namespace wendaro
