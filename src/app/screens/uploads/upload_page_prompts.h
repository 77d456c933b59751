#pragma once

#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"
#include "transfers/uploads/upload_queue.h"

#include <QObject>
#include <QPointer>

namespace wendaro {

// The upload page as its queue sees it: the overwrite, yes/no and rename dialogs through
// its navigator, failures logged and shown with the person's text, and the rules of this
// computer's own source (`localSource`) for its failures. Once the page has gone nothing is
// asked (the dialogs answer as dismissed) and nothing shown, the log still hears of a failure.
class UploadPagePrompts final : public UploadQueuePrompts {
public:
    UploadPagePrompts(
        const QObject* page, AppNavigator* navigator, SnackBarService* snackBar, bool localSource);

    QCoro::Task<std::optional<bool>> askOverwrite(QString names) override;
    QCoro::Task<bool> confirm(QString title, QString message, CancelTokenPtr withdrawn) override;
    QCoro::Task<std::optional<QString>> promptText(QString title, QString name, QString hint) override;
    void showError(std::exception_ptr failure) override;
    std::optional<QString> localTrashRetryToken(std::exception_ptr failure) const override;
    bool isLocalFileError(std::exception_ptr failure) const override;

private:
    // The navigator while the page is there; none once it has gone.
    QPointer<AppNavigator> asker() const;

    QPointer<const QObject> m_page;
    QPointer<AppNavigator> m_navigator;
    QPointer<SnackBarService> m_snackBar;
    bool m_localSource = false;
};

} // namespace wendaro
