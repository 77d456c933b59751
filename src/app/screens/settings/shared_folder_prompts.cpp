/*
 * Puts the questions of shared-folder editing to the person on behalf of one page, and reports
 * failures. The page, navigator and snack bar are held as QPointers because each may be destroyed
 * while a question is open. Both questions are coroutines that answer nullopt when there is nobody
 * to ask.
 */
#include "screens/settings/shared_folder_prompts.h"

#include "screens/common/action_launcher.h"
#include "screens/settings/unavailable_folder_dialog.h"

namespace wendaro {
namespace {

const Logger kLog(QStringLiteral("SharedFolders"));

} // namespace

PageSharedFolderPrompts::PageSharedFolderPrompts(
    const QObject* page, AppNavigator* navigator, SnackBarService* snackBar, DirectoryChooser chooseDirectory)
    : m_page(page)
    , m_navigator(navigator)
    , m_snackBar(snackBar)
    , m_chooseDirectory(std::move(chooseDirectory))
{
}

QCoro::Task<std::optional<QString>> PageSharedFolderPrompts::chooseDirectory()
{
    // The copy lives in the coroutine frame, so the callable and its captures last until the
    // picker answers, even if this object goes first.
    const DirectoryChooser choose = m_chooseDirectory;
    if (!choose)
        co_return std::nullopt;
    auto chosen = choose();
    const std::optional<QString> path = co_await chosen;
    co_return path;
}

void PageSharedFolderPrompts::showError(std::exception_ptr failure)
{
    // The check captures its own copy of the page pointer and not `this`, so it does not depend on
    // this object's lifetime.
    reportActionFailure({ kLog, QStringLiteral("Adding a shared folder"), m_snackBar, {},
                            [page = m_page] { return !page.isNull(); } },
        failure);
}

QCoro::Task<std::optional<QString>> PageSharedFolderPrompts::unavailableFolderDialog(SharedRoot root)
{
    const QPointer<AppNavigator> asker = m_navigator;
    if (!asker)
        co_return std::nullopt;
    auto asked = showUnavailableFolderDialog(*asker, std::move(root));
    const std::optional<QString> answer = co_await asked;
    co_return answer;
}

std::shared_ptr<SharedFolderPrompts> sharedFolderPrompts(const QObject* page, AppNavigator& navigator,
    SnackBarService& snackBar, PageSharedFolderPrompts::DirectoryChooser chooseDirectory)
{
    return std::make_shared<PageSharedFolderPrompts>(page, &navigator, &snackBar, std::move(chooseDirectory));
}

} // namespace wendaro
