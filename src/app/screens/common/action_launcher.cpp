/*
 * Runs a screen's coroutine detached from its caller and turns what it throws into a log line and,
 * where someone can still see it, an error snack bar. launchAction hands the task to runToEnd,
 * which awaits it and passes an exception to reportActionFailure. That logs the detail and asks
 * personFailureText for the words to show.
 */
#include "screens/common/action_launcher.h"

#include "core/logging/failure_text.h"
#include "hosting/files/file_system_error.h"
#include "hosting/roots/shared_folder_editing.h"
#include "translations/file_failure_text.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

namespace wendaro {
namespace {

// The arguments are taken by value because the coroutine frame outlives the launchAction call that
// supplied them.
QCoro::Task<void> runToEnd(
    QCoro::Task<void> task, QPointer<QObject> owner, bool owned, ActionFailureReport report)
{
    try {
        co_await task;
    } catch (...) {
        // A null QPointer means either no owner was given or the owner has died; `owned`, fixed at
        // launch, tells the two apart.
        if (owned && !owner)
            report.snackBar = nullptr;
        reportActionFailure(report, std::current_exception());
    }
}

} // namespace

QString personFailureText(const std::exception_ptr& failure, const QString& otherText)
{
    try {
        // Rethrowing lets the catch clauses choose by type; a FileSystemError with another message
        // falls through to the fallback text.
        std::rethrow_exception(failure);
    } catch (const FileSourceError& error) {
        return fileFailureText(error, FileFailureView::notice);
    } catch (const ShownTextError& shown) {
        return shown.text();
    } catch (const FileSystemError& error) {
        // The one file-system failure whose text is the application's own, not the system's.
        if (error.message() == QLatin1String(kRetainAccessFailed))
            return error.message();
    } catch (...) {
    }
    return otherText.isEmpty() ? currentTranslations()->common().error() : otherText;
}

void reportActionFailure(const ActionFailureReport& report, const std::exception_ptr& failure)
{
    report.log.warning(report.action + QStringLiteral(" failed"), failureText(failure));
    if (report.snackBar && (!report.shown || report.shown()))
        report.snackBar->showErrorSnackBar(personFailureText(failure, report.otherText));
}

void launchAction(QObject* owner, QCoro::Task<void> task, ActionFailureReport report)
{
    // The runner catches everything, so the task it leaves behind has nothing to lose.
    auto running = runToEnd(std::move(task), owner, owner != nullptr, std::move(report));
    Q_UNUSED(running);
}

} // namespace wendaro
