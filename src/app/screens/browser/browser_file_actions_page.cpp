/*
 * Lets the open, save and share actions reach the browser page without owning it. Calls that use
 * the page or its navigator check a QPointer first, so an action that outlives the page shows
 * nothing and gets no path. Messages go to the page's snack bar, dialogs through the navigator
 * taken at construction.
 */
#include "screens/browser/browser_file_actions_page.h"

#include "core/files/unsupported_operation_error.h"
#include "screens/browser/file_browser_page_state.h"
#include "screens/common/action_launcher.h"
#include "screens/common/local_path_dialogs.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

#include <QDir>

namespace wendaro {
namespace {

const Logger kLog(QStringLiteral("FileBrowserPage"));

} // namespace

BrowserFileActionsPage::BrowserFileActionsPage(FileBrowserPageState& page)
    : m_page(&page)
    , m_navigator(&page.navigator())
{
}

bool BrowserFileActionsPage::isShown() const
{
    return m_page && m_page->isMounted();
}

void BrowserFileActionsPage::showError(QString text)
{
    if (m_page && m_page->snackBar())
        m_page->snackBar()->showErrorSnackBar(text);
}

void BrowserFileActionsPage::showFailure(std::exception_ptr failure)
{
    // isShown() goes in as a callback, so the mounted state is read when the report asks for it,
    // not fixed here. With the page gone the snack bar handed over is null.
    reportActionFailure({ kLog, QStringLiteral("Opening or downloading"),
                            m_page ? m_page->snackBar() : nullptr, {}, [this] { return isShown(); } },
        failure);
}

void BrowserFileActionsPage::clearSelection()
{
    if (m_page)
        m_page->clearSelection();
}

QCoro::Task<std::optional<QString>> BrowserFileActionsPage::chooseSaveLocation(QString suggestedName)
{
    if (!m_navigator)
        co_return std::nullopt;
    auto choosing = chooseSaveFileLocation(m_navigator, std::move(suggestedName));
    co_return co_await choosing;
}

QCoro::Task<std::optional<QString>> BrowserFileActionsPage::chooseDirectory()
{
    if (!m_navigator)
        co_return std::nullopt;
    // The folder dialog of a save of several files confirms with "Save", opened in the home
    // folder like the save dialog.
    auto choosing = chooseLocalFolder(m_navigator, currentTranslations()->common().save(), QDir::homePath());
    co_return co_await choosing;
}

std::optional<QRectF> BrowserFileActionsPage::shareOriginRect(const QList<FileEntryDto>&) const
{
    return std::nullopt;
}

QCoro::Task<bool> BrowserFileActionsPage::shareLocalEntries(
    QList<FileEntryDto>, std::optional<QRectF>, QString)
{
    throw UnsupportedOperationError(QStringLiteral("sharing files in place"));
    // Never reached, but it makes this function a coroutine: the exception is kept in the task and
    // thrown where that is awaited, not at the call.
    co_return false;
}

} // namespace wendaro
