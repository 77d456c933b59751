#pragma once

#include "core/files/file_source.h"
#include "screens/browser/entry_menu.h"
#include "screens/browser/file_browser_actions_host.h"
#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"
#include "transfers/downloads/download_manager.h"
#include "transfers/downloads/downloaded_file_actions.h"
#include "transfers/uploads/upload_source_file.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace wendaro {

// What the upload page is opened with: the folder the files go to and the files.
struct UploadPageRequest {
    std::shared_ptr<FileSource> source;
    FileRootDto root;
    QString relativePath;
    bool deletesUseTrash = false;
    QList<UploadSourceFilePtr> items;
    // Remote sources only: keeps each uploaded file as a completed download of its entry.
    std::function<QCoro::Task<void>(FileEntryDto, UploadSourceFilePtr)> onUploaded;
};

// Opens the upload page and answers the entries it uploaded (empty when none).
using UploadPageOpener = std::function<QCoro::Task<QList<FileEntryDto>>(UploadPageRequest)>;

struct FileBrowserActionsDeps {
    std::shared_ptr<FileSource> source;
    DownloadManager* downloads = nullptr;
    std::shared_ptr<DownloadedFileActions> fileActions;
    AppNavigator* navigator = nullptr;
    SnackBarService* snackBar = nullptr;
    // The desktop's file picker; none picks nothing.
    std::function<QCoro::Task<QList<UploadSourceFilePtr>>()> pickLocalFiles;
    // Without it the files handed over are released and no page opens.
    UploadPageOpener openUploadPage;
};

// The browser's actions on its entries: opening, the entry menu, renaming, new folders,
// deleting (to the trash, or permanently once the user agreed after the trash failed),
// downloads and handing files to the upload page. Actions may overlap, on the same entry too:
// whatever the source refuses of a later one is told like any failure. Every action runs to
// its end even when the user has moved on; its change still reaches the levels that show the folder, but the
// scroll to it and the fresh listing are left out then. The page
// emits changed() when its level or its rights change, so that bound views read again.
class FileBrowserActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the file browser page")
    Q_PROPERTY(bool writePossible READ writePossible NOTIFY changed)
    Q_PROPERTY(bool remote READ isRemote CONSTANT)
    Q_PROPERTY(bool canShare READ canShare CONSTANT)
public:
    FileBrowserActions(FileBrowserActionsDeps deps, FileBrowserActionsHost& host, QObject* parent = nullptr);
    ~FileBrowserActions() override;

    // Inside a root and with write rights: rename, delete, new folder and adding files.
    bool writePossible() const;
    bool isRemote() const { return !m_deps.source->isLocal(); }
    bool canShare() const { return m_deps.fileActions && m_deps.fileActions->canShare(); }

    QList<EntryMenuItem> menuItems(const FileEntryDto& entry) const;
    // {item, label, icon, destructive} for each item; empty when no menu is shown.
    Q_INVOKABLE QVariantList entryMenu(const QString& key) const;
    // Whether the selection bar offers its buttons, and whether they are enabled.
    Q_INVOKABLE QVariantMap selectionActions() const;

    // The views' entry points; the entry is found by its key among those shown.
    Q_INVOKABLE void openEntryByKey(const QString& key);
    Q_INVOKABLE void runEntryMenuActionByKey(const QString& key, const QString& item);
    Q_INVOKABLE void downloadSelected();
    Q_INVOKABLE void saveSelected();
    Q_INVOKABLE void shareSelected();
    Q_INVOKABLE void deleteSelected();
    Q_INVOKABLE void createFolderHere();
    Q_INVOKABLE void addFiles();

    QCoro::Task<void> openEntry(FileEntryDto entry);
    QCoro::Task<void> runEntryMenuAction(FileEntryDto entry, EntryMenuItem item);
    QCoro::Task<void> downloadSelectedEntries();
    QCoro::Task<void> renameEntry(FileEntryDto entry);
    QCoro::Task<void> createFolder();
    QCoro::Task<void> deleteEntry(
        FileEntryDto entry, std::optional<QString> permanentRetryToken = std::nullopt);
    QCoro::Task<void> deleteSelectedEntries();
    QCoro::Task<void> addFilesToUpload();
    // Without a place the files go to the current one.
    QCoro::Task<void> uploadFilesHere(
        QList<UploadSourceFilePtr> items, std::optional<BrowserPlace> place = {});

    // Runs a started action to its end: a failure is logged, and shown while the page is.
    void launch(QCoro::Task<void> task, const QString& action);

Q_SIGNALS:
    void changed();

private:
    bool stillHere(const BrowserPlace& place) const;
    FileRootDto rootFor(const QString& rootId) const;
    std::optional<QString> permanentRetryTokenOf(const std::exception& error) const;
    // Logs the failure being handled and shows its person's text while the page is shown; a
    // write the host refused also ends the page's write actions.
    void showFailure(const QString& action);
    DownloadedFileActions& fileActions() const;

    FileBrowserActionsDeps m_deps;
    FileBrowserActionsHost& m_host;
    int m_openRequestId = 0;
};

} // namespace wendaro
