/*
 * Takes the page from a back request to its closed route. A back request first undoes what lies on
 * top and only at the lowest level asks to close; after the confirmation the downloads are closed
 * and the route is popped. m_closing blocks repeated requests, m_allowPop marks the close as
 * final, and m_disposed makes the teardown run once.
 */
#include "core/logging/logger.h"
#include "core/settings/settings_notifier.h"
#include "screens/browser/file_browser_page_state.h"
#include "screens/common/action_launcher.h"
#include "screens/common/close_route.h"
#include "screens/common/confirm_dialog.h"
#include "transfers/downloads/download_manager.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

namespace wendaro {

// How the page closes: the back request's order, the confirmation, and the end of its downloads.

namespace {

const Logger kLog("FileBrowserPage");

// The close of the downloads outlives the page: the manager is kept until it has finished.
void closeDownloadsInBackground(std::shared_ptr<DownloadManager> downloads)
{
    // The manager is a parameter because parameters are kept in the coroutine's frame; a capture
    // would die with this temporary lambda at the first suspension.
    auto closing = [](std::shared_ptr<DownloadManager> manager) -> QCoro::Task<void> {
        auto closed = manager->closeDownloadManager();
        co_await closed;
    }(std::move(downloads));
    launchAction(nullptr, std::move(closing), { kLog, QStringLiteral("Closing the downloads"), nullptr });
}

} // namespace

void FileBrowserPageState::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_listingCancelToken)
        m_listingCancelToken->cancel();
    m_filterDebounce.stop();
    // Cut off before the downloads close, so their last signals no longer reach the page.
    disconnect(m_downloads.get(), nullptr, this, nullptr);
    closeDownloadsInBackground(m_downloads);
}

void FileBrowserPageState::handleBackRequest()
{
    if (m_allowPop || m_closing)
        return;
    // One layer for each request: with a selection over a filter at the first level, three
    // requests clear the selection, close the filter and then ask to close.
    if (m_selection.active()) {
        clearSelection();
    } else if (m_filterVisible) {
        closeFilter();
    } else if (m_levels.depth() < 2) {
        requestClose();
    } else {
        navigateBack();
    }
}

void FileBrowserPageState::requestClose()
{
    launch(requestCloseBrowser(), QStringLiteral("Closing the browser"));
}

QCoro::Task<void> FileBrowserPageState::requestCloseBrowser()
{
    if (m_closing || m_disposed)
        co_return;
    // Set before the question is shown, so a second request meanwhile is ignored.
    m_closing = true;
    Q_EMIT closingChanged();
    if (!m_container.read(settingsProvider).state().confirmFileBrowserClose || !m_navigator) {
        closeBrowser();
        co_return;
    }
    const QPointer<FileBrowserPageState> self(this);
    const auto texts = currentTranslations();
    auto asked = showConfirmDialog(*m_navigator, texts->browser().confirmCloseBrowser(),
        isLocal() ? QString() : texts->browser().downloadsAreTemporary());
    const std::optional<bool> answer = co_await asked;
    if (!self || !self->isMounted())
        co_return;
    // Only an explicit yes closes; no, or a dialog without an answer, makes the page usable again.
    if (answer == true) {
        self->closeBrowser();
        co_return;
    }
    self->m_closing = false;
    Q_EMIT self->closingChanged();
}

void FileBrowserPageState::closeBrowser()
{
    const bool wasClosing = m_closing;
    m_closing = true;
    // Already announced when the close came through requestCloseBrowser.
    if (!wasClosing)
        Q_EMIT closingChanged();
    if (m_listingCancelToken)
        m_listingCancelToken->cancel();
    if (!m_disposed)
        closeDownloadsInBackground(m_downloads);
    if (!isMounted())
        return;
    m_allowPop = true;
    const QPointer<FileBrowserPageState> self(this);
    // The route is closed on the next turn of the event loop, after the current handler has
    // returned.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isMounted())
            closeRoute(self, QVariant());
    });
}

} // namespace wendaro
