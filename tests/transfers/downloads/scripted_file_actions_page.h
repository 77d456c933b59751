#pragma once

#include "transfers/downloads/downloaded_file_actions.h"

#include <QStringList>

namespace wendaro::testing {

// The browser page as a test plays it: shown until told otherwise, noting its messages,
// failures, cleared selections, the names its save dialog was offered and the subject of a
// share in place, and answering its dialogs with its members.
class ScriptedFileActionsPage : public DownloadedFileActionsPage {
public:
    bool isShown() const override { return shown; }
    void showError(QString text) override { errors.append(text); }
    void showFailure(std::exception_ptr failure) override { failures.append(failure); }
    void clearSelection() override { ++selectionCleared; }
    QCoro::Task<std::optional<QString>> chooseSaveLocation(QString suggestedName) override
    {
        suggestions.append(suggestedName);
        const std::optional<QString> chosen = saveTarget; // a co_returned member would be moved from
        co_return chosen;
    }
    QCoro::Task<std::optional<QString>> chooseDirectory() override
    {
        const std::optional<QString> chosen = folder;
        co_return chosen;
    }
    std::optional<QRectF> shareOriginRect(const QList<FileEntryDto>&) const override { return std::nullopt; }
    QCoro::Task<bool> shareLocalEntries(QList<FileEntryDto>, std::optional<QRectF>, QString subject) override
    {
        localShareSubject = subject;
        co_return true;
    }

    bool shown = true;
    QStringList errors;
    QList<std::exception_ptr> failures;
    int selectionCleared = 0;
    std::optional<QString> saveTarget;
    std::optional<QString> folder;
    QStringList suggestions;
    std::optional<QString> localShareSubject;
};

} // namespace wendaro::testing
