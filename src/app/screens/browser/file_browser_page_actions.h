#pragma once

#include "core/providers/provider_container.h"
#include "screens/browser/browser_file_drag.h"
#include "screens/browser/file_browser_actions.h"

#include <memory>
#include <QObject>

namespace wendaro {

class FileBrowserPageState;

// The browser page's entry actions and file drag, wired to the page: its file taps, its
// New-folder and Add-files buttons and the listing the actions change.
class FileBrowserPageActions {
public:
    FileBrowserPageActions(FileBrowserPageState& page, ProviderContainer& container);
    ~FileBrowserPageActions();
    FileBrowserPageActions(const FileBrowserPageActions&) = delete;
    FileBrowserPageActions& operator=(const FileBrowserPageActions&) = delete;

    FileBrowserActions* actions() const { return m_actions.get(); }
    BrowserFileDrag* fileDrag() const { return m_fileDrag.get(); }

    // Where the application opens the upload page; until it is set, files handed over are
    // released and no page opens.
    void setUploadPageOpener(UploadPageOpener opener);

private:
    class PageHost;

    std::unique_ptr<PageHost> m_host;
    std::shared_ptr<UploadPageOpener> m_uploadPageOpener;
    std::unique_ptr<FileBrowserActions> m_actions;
    std::unique_ptr<BrowserFileDrag> m_fileDrag;
};

} // namespace wendaro
