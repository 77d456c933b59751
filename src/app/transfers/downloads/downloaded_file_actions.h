#pragma once

#include "core/files/file_source.h"
#include "core/platform/file_sharing.h"
#include "transfers/downloads/download_manager.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <QCoro/QCoroTask>
#include <QList>
#include <QRectF>
#include <QStringList>

namespace wendaro {

// What the browser page gives its open, save and share actions; the screens implement it.
class DownloadedFileActionsPage {
public:
    virtual ~DownloadedFileActionsPage() = default;
    // Whether the page is still shown: a page that has gone is told nothing.
    virtual bool isShown() const = 0;
    // One of the application's own texts in the error snack bar.
    virtual void showError(QString text) = 0;
    // A failure of opening or downloading: its detail to the log, the person's text to the
    // error snack bar.
    virtual void showFailure(std::exception_ptr failure) = 0;
    virtual void clearSelection() = 0;
    // The save dialog with the name suggested; none when dismissed.
    virtual QCoro::Task<std::optional<QString>> chooseSaveLocation(QString suggestedName) = 0;
    // The folder picker; none when dismissed.
    virtual QCoro::Task<std::optional<QString>> chooseDirectory() = 0;
    // The place the share sheet points at; none for no particular place.
    virtual std::optional<QRectF> shareOriginRect(const QList<FileEntryDto>& entries) const = 0;
    // Shares files of this computer's own roots in place, holding access to their roots
    // while the sheet shows them; answers whether the sheet reported success.
    virtual QCoro::Task<bool> shareLocalEntries(
        QList<FileEntryDto> entries, std::optional<QRectF> origin, QString subject)
        = 0;
};

// The system's side of the actions; tests give their own.
struct DownloadedFileActionsPlatform {
    // Opening with the default application, then showing in the file manager; unset, they
    // ask the platform channel.
    std::function<QCoro::Task<bool>(QString)> openLocalFile;
    std::function<QCoro::Task<bool>(QString)> revealInFinder;
    std::shared_ptr<FileSharing> sharing = systemFileSharing();
    bool isDesktop = true;
};

// The browser's open, download, save and share actions on the page's source and its
// download manager. Failures reach the page's snack bar only while it is shown; without a
// page nothing is shown, chosen or shared.
class DownloadedFileActions {
public:
    DownloadedFileActions(std::shared_ptr<FileSource> source, DownloadManager& downloads,
        QList<FileRootDto> roots, std::shared_ptr<DownloadedFileActionsPage> page,
        DownloadedFileActionsPlatform platform = {});

    void setRoots(QList<FileRootDto> roots) { m_roots = std::move(roots); }
    std::optional<FileRootDto> findBrowserRoot(const QString& rootId) const;
    bool canShare() const { return m_platform.sharing && m_platform.sharing->isSupported(); }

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
    bool pageShown() const { return m_page && m_page->isShown(); }
    void showErrorIfShown(const QString& message) const;
    void showFailureIfShown(const std::exception_ptr& failure) const;
    // Each entry with the root it was found in before its download.
    QCoro::Task<void> copyDownloadedFiles(
        QList<FileEntryDto> entries, QList<FileRootDto> roots, QStringList paths);
    // The file is saved whatever the history makes of it: its failure is only logged.
    QCoro::Task<void> recordSaveQuietly(FileRootDto root, FileEntryDto entry, QString target);

    std::shared_ptr<FileSource> m_source;
    DownloadManager& m_downloads;
    QList<FileRootDto> m_roots;
    std::shared_ptr<DownloadedFileActionsPage> m_page;
    DownloadedFileActionsPlatform m_platform;
};

// Copies a file over a target the user confirmed: into a temporary file beside it, then
// renamed over it, so that a failed copy never loses what the target held. Blocking.
void replaceFileWithCopy(const QString& from, const QString& target);

} // namespace wendaro
