#pragma once

#include "hosting/roots/shared_folder_editing.h"
#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"

#include <functional>
#include <memory>
#include <QObject>
#include <QPointer>

namespace wendaro {

// The questions and messages of editing the shared folders, asked for `page` (the
// shared-folders list): the folder picker given, the unavailable-folder dialog, and failures
// in the log and, with the person's text, in the error snack bar while that page exists.
// Without a navigator the dialog answers nothing; without a snack bar no failure is shown.
class PageSharedFolderPrompts final : public SharedFolderPrompts {
public:
    using DirectoryChooser = std::function<QCoro::Task<std::optional<QString>>()>;

    PageSharedFolderPrompts(const QObject* page, AppNavigator* navigator, SnackBarService* snackBar,
        DirectoryChooser chooseDirectory);

    QCoro::Task<std::optional<QString>> chooseDirectory() override;
    bool isShown() const override { return !m_page.isNull(); }
    void showError(std::exception_ptr failure) override;
    QCoro::Task<std::optional<QString>> unavailableFolderDialog(SharedRoot root) override;

private:
    QPointer<const QObject> m_page;
    QPointer<AppNavigator> m_navigator;
    QPointer<SnackBarService> m_snackBar;
    DirectoryChooser m_chooseDirectory;
};

std::shared_ptr<SharedFolderPrompts> sharedFolderPrompts(const QObject* page, AppNavigator& navigator,
    SnackBarService& snackBar, PageSharedFolderPrompts::DirectoryChooser chooseDirectory);

} // namespace wendaro
