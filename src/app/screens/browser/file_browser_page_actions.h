#pragma once

#include "core/providers/provider_container.h"
#include "screens/browser/browser_file_drag.h"
#include "screens/browser/file_browser_actions.h"
#include "transfers/uploads/file_drop_region.h"
#include "transfers/uploads/upload_pickers.h"

#include <memory>
#include <QObject>

namespace wendaro {

class FileBrowserPageState;

// The browser page's entry actions and file drag, wired to the page: its file taps, its
// New-folder and Add-files buttons, the files dropped on it and the listing the actions
// change.
class FileBrowserPageActions {
public:
    FileBrowserPageActions(FileBrowserPageState& page, ProviderContainer& container);
    ~FileBrowserPageActions();
    FileBrowserPageActions(const FileBrowserPageActions&) = delete;
    FileBrowserPageActions& operator=(const FileBrowserPageActions&) = delete;

    FileBrowserActions* actions() const { return m_actions.get(); }
    BrowserFileDrag* fileDrag() const { return m_fileDrag.get(); }
    // Takes files dragged in from other programs into the folder shown, where one can write.
    FileDropRegion& dropRegion() const { return *m_dropRegion; }

    // Where the application opens the upload page; until it is set, files handed over are
    // released and no page opens.
    void setUploadPageOpener(UploadPageOpener opener);
    // The desktop dialog that Add files opens; the toolkit's file dialog shown through the
    // page's navigator until another is set.
    void setLocalFilesPicker(std::shared_ptr<LocalFilesPicker> picker);

private:
    class PageHost;

    std::unique_ptr<PageHost> m_host;
    std::shared_ptr<UploadPageOpener> m_uploadPageOpener;
    std::shared_ptr<std::shared_ptr<LocalFilesPicker>> m_picker;
    std::unique_ptr<FileBrowserActions> m_actions;
    std::unique_ptr<BrowserFileDrag> m_fileDrag;
    std::shared_ptr<FileDropRegion> m_dropRegion;
};

} // namespace wendaro
