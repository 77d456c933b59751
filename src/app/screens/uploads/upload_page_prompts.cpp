/*
 * Answers the upload queue's questions with dialogs and sorts its failures. Each asking method
 * takes its navigator from asker() and, when there is none, returns the dismissed answer at once:
 * no value, or false for confirm(). The two failure tests rethrow the exception to read its type,
 * and anything but a FileSourceError gets their default answer.
 */
#include "screens/uploads/upload_page_prompts.h"

#include "core/files/file_source_error.h"
#include "hosting/local/local_file_source.h"
#include "screens/common/action_launcher.h"
#include "screens/common/confirm_dialog.h"
#include "screens/common/overwrite_conflict_dialog.h"
#include "screens/common/text_prompt_dialog.h"

namespace wendaro {
namespace {

const Logger kLog(QStringLiteral("UploadPage"));

} // namespace

UploadPagePrompts::UploadPagePrompts(
    const QObject* page, AppNavigator* navigator, SnackBarService* snackBar, bool localSource)
    : m_page(page)
    , m_navigator(navigator)
    , m_snackBar(snackBar)
    , m_localSource(localSource)
{
}

// The result is also null when the navigator itself was destroyed before the page, so callers need
// a single test for both cases.
QPointer<AppNavigator> UploadPagePrompts::asker() const
{
    return m_page ? m_navigator : QPointer<AppNavigator>();
}

QCoro::Task<std::optional<bool>> UploadPagePrompts::askOverwrite(QString names)
{
    const QPointer<AppNavigator> navigator = asker();
    if (!navigator)
        co_return std::nullopt;
    auto asking = showOverwriteConflictDialog(*navigator, std::move(names));
    co_return co_await asking;
}

QCoro::Task<bool> UploadPagePrompts::confirm(QString title, QString message, CancelTokenPtr withdrawn)
{
    const QPointer<AppNavigator> navigator = asker();
    if (!navigator)
        co_return false;
    auto asking = showConfirmDialog(*navigator, std::move(title), std::move(message), std::move(withdrawn));
    const std::optional<bool> answer = co_await asking;
    // A dialog closed without a choice gives no value, which counts as no.
    co_return answer.value_or(false);
}

QCoro::Task<std::optional<QString>> UploadPagePrompts::promptText(QString title, QString name, QString hint)
{
    const QPointer<AppNavigator> navigator = asker();
    if (!navigator)
        co_return std::nullopt;
    auto asking
        = showTextPrompt(*navigator, { std::move(title), std::move(name), std::move(hint), false, true });
    co_return co_await asking;
}

void UploadPagePrompts::showError(std::exception_ptr failure)
{
    // The callable captures its own copy of the page pointer rather than this, so it can still be
    // run after this object is gone.
    reportActionFailure({ kLog, QStringLiteral("Renaming or deleting an uploaded file"), m_snackBar, {},
                            [page = m_page] { return !page.isNull(); } },
        failure);
}

std::optional<QString> UploadPagePrompts::localTrashRetryToken(std::exception_ptr failure) const
{
    // The fixed token belongs to this computer's own source: a host gives its own.
    if (!m_localSource)
        return std::nullopt;
    try {
        // The pointer must hold an exception, since rethrowing a null one is undefined.
        std::rethrow_exception(failure);
    } catch (const FileSourceError& error) {
        // Both tests have to pass: a local error with another code gives no token, and neither
        // does trashUnavailable from an error that is not local.
        if (error.isLocal() && error.errorCode() == FileErrorCode::trashUnavailable)
            return QString::fromLatin1(kPermanentDeleteRetryToken);
    } catch (...) {
    }
    return std::nullopt;
}

bool UploadPagePrompts::isLocalFileError(std::exception_ptr failure) const
{
    try {
        std::rethrow_exception(failure);
    } catch (const FileSourceError& error) {
        return error.isLocal();
    } catch (...) {
    }
    return false;
}

} // namespace wendaro
