#pragma once

#include "core/files/file_source.h"
#include "core/platform/file_sharing.h"
#include "transfers/downloads/download_manager.h"

#include <functional>
#include <memory>
#include <optional>
#include <QCoro/QCoroTask>
#include <QList>
#include <QRectF>
#include <QStringList>

namespace wendaro {

// What the browser page gives its open, save and share actions: whether it is still shown,
// its snack bar, its selection, its dialogs and the place its share sheet points at.
struct DownloadedFileActionsHooks {
    std::function<bool()> isShown = [] { return true; };
    std::function<void(QString)> showError = [](QString) {};
    std::function<void()> clearSelection = [] {};
    // The save dialog with the name suggested; none when dismissed.
    std::function<QCoro::Task<std::optional<QString>>(QString)> chooseSaveLocation;
    // The folder picker; none when dismissed.
    std::function<QCoro::Task<std::optional<QString>>()> chooseDirectory;
    std::function<std::optional<QRectF>(QList<FileEntryDto>)> shareOriginRect
        = [](QList<FileEntryDto>) { return std::optional<QRectF>(); };
    // Opening with the default application, then showing in the file manager; the
    // defaults ask the platform channel.
    std::function<QCoro::Task<bool>(QString)> openLocalFile;
    std::function<QCoro::Task<bool>(QString)> revealInFinder;
    // Shares files of this computer's own roots in place, holding access to their roots
    // while the sheet shows them; answers whether the sheet reported success.
    std::function<QCoro::Task<bool>(QList<FileEntryDto>, std::optional<QRectF>, QString)> shareLocalEntries;
    std::shared_ptr<FileSharing> sharing = systemFileSharing();
    bool isDesktop = true;
};

// The browser's open, download, save and share actions on the page's source and its
// download manager. Failures reach the page's snack bar only while it is shown.
class DownloadedFileActions {
public:
    DownloadedFileActions(std::shared_ptr<FileSource> source, DownloadManager& downloads,
        QList<FileRootDto> roots, DownloadedFileActionsHooks hooks);

    void setRoots(QList<FileRootDto> roots) { m_roots = std::move(roots); }
    std::optional<FileRootDto> findBrowserRoot(const QString& rootId) const;
    bool canShare() const { return m_hooks.sharing && m_hooks.sharing->isSupported(); }

    // Opens with the default application, else shows it in the file manager, else says so.
    QCoro::Task<void> openThenReveal(QString localPath);
    // Opens a completed copy whose file is there; otherwise queues the download.
    QCoro::Task<void> downloadOrOpenCached(FileEntryDto entry);
    QCoro::Task<void> openLocalEntry(FileEntryDto entry);
    QCoro::Task<void> downloadEntry(FileEntryDto entry);
    // The local paths in the order of the entries; none for an empty list, a folder among
    // them or any download that failed or was canceled.
    QCoro::Task<std::optional<QStringList>> downloadEntriesForOpen(QList<FileEntryDto> entries);
    QCoro::Task<void> saveEntriesLocally(QList<FileEntryDto> entries);
    QCoro::Task<void> shareEntries(QList<FileEntryDto> entries);

private:
    void showErrorIfShown(const QString& message) const;
    QCoro::Task<void> copyDownloadedFiles(QList<FileEntryDto> entries, QStringList paths);
    // The file is saved whatever the history makes of it: its failure is only logged.
    QCoro::Task<void> recordSaveQuietly(FileEntryDto entry, QString target);

    std::shared_ptr<FileSource> m_source;
    DownloadManager& m_downloads;
    QList<FileRootDto> m_roots;
    DownloadedFileActionsHooks m_hooks;
};

// Copies a file over a target the user confirmed: into a temporary file beside it, then
// renamed over it, so that a failed copy never loses what the target held. Blocking.
void replaceFileWithCopy(const QString& from, const QString& target);

} // namespace wendaro
