#pragma once

#include "screens/common/app_navigator.h"
#include "transfers/downloads/downloaded_file_actions.h"

#include <QPointer>

namespace wendaro {

class FileBrowserPageState;

// The browser page as its open, save and share actions see it: shown while the page exists
// and is mounted, its error snack bar (failures logged with their detail and shown with the
// person's text), its selection, and the save and folder dialogs through its navigator.
// Once the page has gone nothing is shown or cleared and the dialogs answer none.
class BrowserFileActionsPage final : public DownloadedFileActionsPage {
public:
    explicit BrowserFileActionsPage(FileBrowserPageState& page);

    bool isShown() const override;
    void showError(QString text) override;
    void showFailure(std::exception_ptr failure) override;
    void clearSelection() override;
    QCoro::Task<std::optional<QString>> chooseSaveLocation(QString suggestedName) override;
    QCoro::Task<std::optional<QString>> chooseDirectory() override;
    std::optional<QRectF> shareOriginRect(const QList<FileEntryDto>& entries) const override;
    // Sharing in place is not offered by this system's share sheet: it fails, and the page
    // says the files could not be shared.
    QCoro::Task<bool> shareLocalEntries(
        QList<FileEntryDto> entries, std::optional<QRectF> origin, QString subject) override;

private:
    QPointer<FileBrowserPageState> m_page;
    QPointer<AppNavigator> m_navigator;
};

} // namespace wendaro
