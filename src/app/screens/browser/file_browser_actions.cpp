/*
 * Carries out what a person does with the entries of the shown level: open, download, save, share,
 * rename, delete, create a folder and upload. The methods taking a key look the entry up at the
 * host and launch a coroutine, which checks the rights, asks in a dialog where needed, calls the
 * file source and tells the host what changed. A dialog or transfer suspends it, and meanwhile the
 * person may go elsewhere or the page may close. Coroutines that go on working afterwards
 * therefore note the place and a QPointer to this object first, and test them after waiting.
 */
#include "screens/browser/file_browser_actions.h"

#include "core/files/file_source_error.h"
#include "hosting/local/local_file_source.h"
#include "screens/common/action_launcher.h"
#include "screens/common/confirm_dialog.h"
#include "screens/common/material_icons.h"
#include "screens/common/text_prompt_dialog.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

#include <QFileInfo>
#include <QPointer>
#include <QVariantMap>
#include <stdexcept>

namespace wendaro {

namespace {

// A root the listing named that the page no longer knows.
class BrowserRootMissing : public ShownTextError {
public:
    BrowserRootMissing()
        : ShownTextError(currentTranslations()->errors().itemNoLongerAccessible())
    {
    }
};

const Logger kLog("FileBrowserPage");

bool isFolder(const FileEntryDto& entry)
{
    return entry.kind == FileEntryKind::directory;
}

// The list is taken by value, so the coroutine's frame keeps the items while it waits. It needs no
// FileBrowserActions and so also works once that object has gone.
QCoro::Task<void> releaseAll(QList<UploadSourceFilePtr> items)
{
    for (const UploadSourceFilePtr& item : items) {
        auto release = item->release();
        co_await release;
    }
}

} // namespace

FileBrowserActions::FileBrowserActions(
    FileBrowserActionsDeps deps, FileBrowserActionsHost& host, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_host(host)
{
    // pickLocalFiles and openUploadPage are not required: without the first addFilesToUpload does
    // nothing, without the second uploadFilesHere just releases the files it was given.
    if (!m_deps.source || !m_deps.downloads || !m_deps.fileActions || !m_deps.navigator || !m_deps.snackBar) {
        throw std::invalid_argument("FileBrowserActions needs a source, downloads, file actions, a navigator "
                                    "and a snack bar");
    }
    // An entry's menu depends on the state of its download, so a change there counts as a change
    // here.
    connect(m_deps.downloads, &DownloadManager::changed, this, &FileBrowserActions::changed);
}

FileBrowserActions::~FileBrowserActions() = default;

bool FileBrowserActions::writePossible() const
{
    return m_host.currentPlace().isInsideRoot() && m_host.canWrite();
}

void FileBrowserActions::showFailure(const QString& action)
{
    // Must be called inside a catch block, where the exception being handled can be taken. It is
    // thrown again below just to learn its type.
    const std::exception_ptr failure = std::current_exception();
    try {
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const FileSourceError& refused) {
        // The host took the write right away since the page opened: the write actions end.
        if (refused.errorCode() == FileErrorCode::writeNotAllowed && m_host.canWrite()) {
            // canWrite() is part of the condition so that, once the host has given the right up,
            // further refusals do not announce the change again.
            m_host.writeRefused();
            Q_EMIT changed();
        }
    } catch (...) {
    }
    // The write refusal is reported like other failures. When the page is no longer mounted, no
    // snack bar is passed along.
    reportActionFailure({ kLog, action, m_host.isMounted() ? m_deps.snackBar : nullptr }, failure);
}

void FileBrowserActions::launch(QCoro::Task<void> task, const QString& action)
{
    // The condition handed over below may be asked after this object has gone, hence the QPointer
    // rather than a plain this.
    const QPointer<FileBrowserActions> self(this);
    launchAction(this, std::move(task),
        { kLog, action, m_deps.snackBar, {}, [self] { return self && self->m_host.isMounted(); } });
}

bool FileBrowserActions::stillHere(const BrowserPlace& place) const
{
    return m_host.isMounted() && m_host.currentPlace() == place;
}

// Answers a copy, so a root stays usable across a wait even if the host's list changes. An id that
// is not among the host's roots throws, so the callers here call it within a try.
FileRootDto FileBrowserActions::rootFor(const QString& rootId) const
{
    for (const FileRootDto& root : m_host.roots()) {
        if (root.id == rootId) {
            return root;
        }
    }
    throw BrowserRootMissing();
}

// Use this rather than m_deps.fileActions directly: the host's present roots are passed on just
// before the actions are used.
DownloadedFileActions& FileBrowserActions::fileActions() const
{
    m_deps.fileActions->setRoots(m_host.roots());
    return *m_deps.fileActions;
}

// The fixed local token only confirms a permanent delete to this computer's own source; a
// host must never see it, so from a remote source only the host's own token counts.
std::optional<QString> FileBrowserActions::permanentRetryTokenOf(const std::exception& error) const
{
    const auto* failure = dynamic_cast<const FileSourceError*>(&error);
    // Other errors give no token, and the caller shows them as plain failures.
    if (!failure || failure->errorCode() != FileErrorCode::trashUnavailable) {
        return std::nullopt;
    }
    if (failure->isLocal()) {
        return m_deps.source->isLocal() ? std::optional(QString::fromLatin1(kPermanentDeleteRetryToken))
                                        : std::nullopt;
    }
    // The host's token comes in the error's details. A missing, non-text or empty one gives no
    // token, and the delete then ends as a failure.
    const JsonValue* token = failure->details().member(u"permanentRetryToken");
    if (token && token->isString() && !token->toString().isEmpty()) {
        return token->toString();
    }
    return std::nullopt;
}

QList<EntryMenuItem> FileBrowserActions::menuItems(const FileEntryDto& entry) const
{
    EntryMenuContext context;
    context.remote = isRemote();
    context.writePossible = writePossible();
    context.canShare = canShare();
    // For folders and for entries of a local source no download is looked up; the context's
    // download stays empty.
    if (context.remote && !isFolder(entry)) {
        if (const auto task = m_deps.downloads->findDownloadTask(entry)) {
            // A completed task without a file at its path is taken as no download, so the menu
            // offers download instead of open.
            const bool copyGone = task->status == DownloadStatus::completed
                && !(task->localPath && QFileInfo(*task->localPath).isFile());
            if (!copyGone) {
                context.download = task->status;
            }
        }
    }
    return entryMenuItems(entry, context);
}

QVariantList FileBrowserActions::entryMenu(const QString& key) const
{
    QVariantList items;
    // The entry may have left the listing since the view was drawn; its menu is then empty.
    const std::optional<FileEntryDto> entry = m_host.findShownEntry(key);
    if (!entry) {
        return items;
    }
    for (EntryMenuItem item : menuItems(*entry)) {
        items.append(QVariantMap {
            { QStringLiteral("item"), entryMenuItemName(item) },
            { QStringLiteral("label"), entryMenuItemLabel(item) },
            { QStringLiteral("icon"), entryMenuItemIcon(item) },
            { QStringLiteral("destructive"), item == EntryMenuItem::delete_ },
        });
    }
    return items;
}

QVariantMap FileBrowserActions::selectionActions() const
{
    const QList<FileEntryDto> selected = m_host.selectedVisibleEntries();
    const bool anyFile = std::any_of(
        selected.begin(), selected.end(), [](const FileEntryDto& entry) { return !isFolder(entry); });
    // The plain keys say whether an action applies on this page at all, the ones ending in Enabled
    // whether the present selection allows it. With two folders selected on a remote source,
    // download is enabled while save and share are not, as both need at least one file.
    return QVariantMap {
        { QStringLiteral("download"), isRemote() },
        { QStringLiteral("downloadEnabled"), !selected.isEmpty() },
        { QStringLiteral("save"), isRemote() },
        { QStringLiteral("saveEnabled"), anyFile },
        { QStringLiteral("share"), canShare() },
        { QStringLiteral("shareEnabled"), anyFile },
        { QStringLiteral("delete"), writePossible() },
        { QStringLiteral("deleteEnabled"), !selected.isEmpty() },
    };
}

void FileBrowserActions::openEntryByKey(const QString& key)
{
    if (const std::optional<FileEntryDto> entry = m_host.findShownEntry(key)) {
        launch(openEntry(*entry), QStringLiteral("Opening an entry"));
    }
}

void FileBrowserActions::runEntryMenuActionByKey(const QString& key, const QString& item)
{
    const std::optional<FileEntryDto> entry = m_host.findShownEntry(key);
    const std::optional<EntryMenuItem> chosen = entryMenuItemFromName(item);
    // An entry no longer shown or an unknown item name ends this without a message.
    if (entry && chosen) {
        launch(runEntryMenuAction(*entry, *chosen), QStringLiteral("An entry's menu action"));
    }
}

void FileBrowserActions::downloadSelected()
{
    launch(downloadSelectedEntries(), QStringLiteral("Downloading the selected entries"));
}

void FileBrowserActions::saveSelected()
{
    // Checked here as well as in selectionActions, so a call made while the action is not offered
    // does nothing.
    if (isRemote()) {
        launch(fileActions().saveEntriesLocally(m_host.selectedVisibleEntries()),
            QStringLiteral("Saving the selected files"));
    }
}

void FileBrowserActions::shareSelected()
{
    if (canShare()) {
        launch(fileActions().shareEntries(m_host.selectedVisibleEntries()),
            QStringLiteral("Sharing the selected files"));
    }
}

void FileBrowserActions::deleteSelected()
{
    launch(deleteSelectedEntries(), QStringLiteral("Deleting the selected entries"));
}

void FileBrowserActions::createFolderHere()
{
    launch(createFolder(), QStringLiteral("Creating a folder"));
}

void FileBrowserActions::addFiles()
{
    launch(addFilesToUpload(), QStringLiteral("Adding files to upload"));
}

// The order of the cases matters: in selection mode a click just toggles, whatever the entry is;
// then folders are entered, local files go to openLocalEntry, and remote files go through
// downloadOrOpenCached or, with single-click opening, are downloaded and then opened. The entry is
// a copy because the coroutine can outlive the caller's argument.
QCoro::Task<void> FileBrowserActions::openEntry(FileEntryDto entry)
{
    if (m_host.selectionMode()) {
        m_host.toggleSelection(entry);
        co_return;
    }
    if (isFolder(entry)) {
        if (m_host.openingEntryKey()) {
            // One folder opens at a time: this one is not opened, and the person is told so.
            if (m_host.isMounted()) {
                m_deps.snackBar->showAppSnackBar(
                    currentTranslations()->errors().pairingBusy(entry.name), icons::kInfo);
            }
            co_return;
        }
        std::optional<FileRootDto> root;
        try {
            root = rootFor(entry.rootId);
        } catch (const BrowserRootMissing&) {
            showFailure(QStringLiteral("Opening a folder"));
            co_return;
        }
        // At the roots level an entry stands for a root itself, so the root is entered at its top,
        // with an empty path and its own name. Deeper down the entry's own path and name are
        // taken.
        if (!m_host.currentPlace().isInsideRoot()) {
            m_host.enterFolder(*root, QString(), root->name, entryKey(entry));
        } else {
            m_host.enterFolder(*root, entry.relativePath, entry.name, entryKey(entry));
        }
        co_return;
    }
    if (m_deps.source->isLocal()) {
        auto open = fileActions().openLocalEntry(entry);
        co_await open;
        co_return;
    }
    if (!m_host.openFilesWithSingleClick()) {
        auto open = fileActions().downloadOrOpenCached(entry);
        co_await open;
        co_return;
    }
    const QPointer<FileBrowserActions> self(this);
    // The latest request wins. If file A takes number 1 and file B takes number 2 while A is still
    // downloading, A afterwards compares 1 with 2 and is not opened.
    const int requestId = ++m_openRequestId;
    const BrowserPlace place = m_host.currentPlace();
    std::optional<FileRootDto> root;
    try {
        root = rootFor(entry.rootId);
    } catch (const BrowserRootMissing&) {
        showFailure(QStringLiteral("Opening a file"));
        co_return;
    }
    auto download = m_deps.downloads->ensureDownloaded(*root, entry);
    const std::optional<QString> path = co_await download;
    // self is tested first, because the other tests read members that are gone with the object. An
    // empty path means there is no file to open.
    if (!self || !path || !stillHere(place) || requestId != m_openRequestId) {
        co_return;
    }
    auto open = fileActions().openThenReveal(*path);
    co_await open;
}

QCoro::Task<void> FileBrowserActions::runEntryMenuAction(FileEntryDto entry, EntryMenuItem item)
{
    // Only what the menu offers now; a menu left open while the entry changed offers no more.
    if (!menuItems(entry).contains(item)) {
        co_return;
    }
    switch (item) {
    // Both take the same way; a retry differs in how the menu shows it.
    case EntryMenuItem::retry:
    case EntryMenuItem::download: {
        auto download = fileActions().downloadEntry(entry);
        co_await download;
        break;
    }
    case EntryMenuItem::open: {
        auto open = fileActions().downloadOrOpenCached(entry);
        co_await open;
        break;
    }
    case EntryMenuItem::save: {
        auto save = fileActions().saveEntriesLocally({ entry });
        co_await save;
        break;
    }
    case EntryMenuItem::share: {
        auto share = fileActions().shareEntries({ entry });
        co_await share;
        break;
    }
    case EntryMenuItem::rename: {
        auto rename = renameEntry(entry);
        co_await rename;
        break;
    }
    case EntryMenuItem::delete_: {
        auto remove = deleteEntry(entry);
        co_await remove;
        break;
    }
    }
}

QCoro::Task<void> FileBrowserActions::downloadSelectedEntries()
{
    if (!isRemote()) {
        co_return;
    }
    // Taken once, so that the roots are passed on once for the whole batch.
    DownloadedFileActions& actions = fileActions();
    // Started one after another without waiting for each: a folder's walk may take long.
    for (const FileEntryDto& entry : m_host.selectedVisibleEntries()) {
        launch(actions.downloadEntry(entry), QStringLiteral("Downloading an entry"));
    }
}

QCoro::Task<void> FileBrowserActions::renameEntry(FileEntryDto entry)
{
    // The key from before the rename: the listing still holds the entry under it, and replaceEntry
    // is given it to find the row.
    const QString key = entryKey(entry);
    if (!writePossible()) {
        co_return;
    }
    const QPointer<FileBrowserActions> self(this);
    // Noted before the dialog, since the person may change to another folder before the rename is
    // done.
    const BrowserPlace place = m_host.currentPlace();
    const Translations& texts = *currentTranslations();
    TextPromptOptions options;
    options.title = texts.common().rename();
    options.initialText = entry.name;
    options.hint = texts.common().newName();
    options.selectName = !isFolder(entry);
    auto prompt = showTextPrompt(*m_deps.navigator, options);
    const std::optional<QString> newName = co_await prompt;
    // A dismissed dialog, an empty name and an unchanged one end here, without a request to the
    // source.
    if (!self || !newName || newName->isEmpty() || *newName == entry.name) {
        co_return;
    }
    try {
        const FileRootDto root = rootFor(entry.rootId);
        auto rename = m_deps.source->rename(root, entry, *newName);
        const FileEntryDto renamed = co_await rename;
        if (!self) {
            co_return;
        }
        if (!m_host.isMounted()) {
            co_return;
        }
        // menuItems looks a download up by the entry shown, so the download moves to the renamed
        // entry before that entry is shown.
        m_deps.downloads->moveCachedDownload(entry, renamed);
        // Meant for the folder the rename began in, even if another one is shown by now. Revealing
        // the entry and loading again concern the shown folder and so come after the stillHere
        // test.
        m_host.replaceEntry(place, key, renamed);
        if (!stillHere(place)) {
            co_return;
        }
        m_host.revealEntry(entryKey(renamed), true);
        auto reload = m_host.loadDirectory();
        co_await reload;
    } catch (const std::exception&) {
        if (self) {
            showFailure(QStringLiteral("Renaming"));
        }
    }
}

QCoro::Task<void> FileBrowserActions::createFolder()
{
    if (!writePossible()) {
        co_return;
    }
    const QPointer<FileBrowserActions> self(this);
    const BrowserPlace place = m_host.currentPlace();
    const Translations& texts = *currentTranslations();
    TextPromptOptions options;
    options.title = texts.browser().newFolder();
    options.hint = texts.browser().folderName();
    auto prompt = showTextPrompt(*m_deps.navigator, options);
    const std::optional<QString> name = co_await prompt;
    if (!self || !name || name->isEmpty()) {
        co_return;
    }
    try {
        // writePossible() asked for a place inside a root just before place was taken, which
        // reading the root id here relies on.
        const FileRootDto root = rootFor(*place.rootId);
        auto create = m_deps.source->createFolderIn(root, place.relativePath, *name);
        const FileEntryDto folder = co_await create;
        if (!self || !m_host.isMounted()) {
            co_return;
        }
        m_host.appendEntry(place, folder);
        if (!stillHere(place)) {
            co_return;
        }
        // appendEntry has already handed the folder to the host, so the reveal does not wait for
        // the reload.
        m_host.revealEntry(entryKey(folder), true);
        auto reload = m_host.loadDirectory();
        co_await reload;
    } catch (const std::exception&) {
        if (self) {
            showFailure(QStringLiteral("Creating a folder"));
        }
    }
}

// Runs at most twice. The first round has no token; if the source refuses because the trash is
// unavailable and a token can be had, the method calls itself with that token and asks about
// deleting permanently. A failure of the second round is shown and not tried again.
QCoro::Task<void> FileBrowserActions::deleteEntry(
    FileEntryDto entry, std::optional<QString> permanentRetryToken)
{
    const QString key = entryKey(entry);
    if (!writePossible()) {
        co_return;
    }
    const QPointer<FileBrowserActions> self(this);
    const BrowserPlace place = m_host.currentPlace();
    const Translations& texts = *currentTranslations();
    const bool permanent = permanentRetryToken || !m_host.deletesUseTrash();
    auto question = permanent
        ? showConfirmDialog(
            *m_deps.navigator, texts.browser().confirmDeletePermanently(), texts.common().cannotBeUndone())
        : showConfirmDialog(*m_deps.navigator, texts.browser().confirmMoveToTrash(), entry.name);
    const std::optional<bool> confirmed = co_await question;
    // No answer counts as a no: an empty optional differs from true as well.
    if (!self || confirmed != true) {
        co_return;
    }
    // Kept outside the try because a coroutine cannot co_await inside a catch block; the second
    // round starts after it.
    std::optional<QString> retryToken;
    try {
        const FileRootDto root = rootFor(entry.rootId);
        auto remove = m_deps.source->deleteItem(root, entry, permanentRetryToken);
        co_await remove;
        if (!self) {
            co_return;
        }
        if (!m_host.isMounted()) {
            co_return;
        }
        m_host.removeEntries(place, { key });
        if (!stillHere(place)) {
            co_return;
        }
        auto reload = m_host.loadDirectory();
        co_await reload;
        co_return;
    } catch (const std::exception& error) {
        if (!self) {
            co_return;
        }
        // A second refusal of the trash after a permanent try is a plain failure.
        retryToken = permanentRetryToken ? std::nullopt : permanentRetryTokenOf(error);
        if (!retryToken) {
            showFailure(QStringLiteral("Deleting"));
            co_return;
        }
    }
    // Reached only with a token, as success and plain failures have returned above.
    if (m_host.isMounted()) {
        auto retry = deleteEntry(entry, retryToken);
        co_await retry;
    }
}

// Works in two rounds. If two of five entries are refused for lack of a trash, three go in the
// first round and one question then covers the other two; after a no these two stay, and the three
// are still taken off the list. The list is changed and loaded again once at the end, not after
// each entry.
QCoro::Task<void> FileBrowserActions::deleteSelectedEntries()
{
    // Taken before the dialog, so what is deleted is what was selected when the person asked,
    // whatever is selected later.
    const QList<FileEntryDto> entries = m_host.selectedVisibleEntries();
    if (!writePossible() || entries.isEmpty()) {
        co_return;
    }
    const QPointer<FileBrowserActions> self(this);
    const BrowserPlace place = m_host.currentPlace();
    const Translations& texts = *currentTranslations();
    auto question = showConfirmDialog(*m_deps.navigator, texts.browser().confirmDeleteSelected(),
        m_host.deletesUseTrash() ? QString() : texts.common().cannotBeUndone());
    const std::optional<bool> confirmed = co_await question;
    if (!self || confirmed != true || !m_host.isMounted()) {
        co_return;
    }

    QSet<QString> deleted;
    QList<std::pair<FileEntryDto, QString>> retries;
    // Answers false only when this object has gone, which ends the loops below. A failed entry is
    // shown or put into retryList and answers true, so the next one still gets its turn. The
    // lambda and the set it refers to live in this coroutine's frame, which waits for each call to
    // finish.
    const auto deleteOne = [this, &deleted](FileEntryDto entry, std::optional<QString> token,
                               QList<std::pair<FileEntryDto, QString>>* retryList) -> QCoro::Task<bool> {
        const QPointer<FileBrowserActions> alive(this);
        const QString key = entryKey(entry);
        try {
            const FileRootDto root = rootFor(entry.rootId);
            auto remove = m_deps.source->deleteItem(root, entry, token);
            co_await remove;
            // The set belongs to the waiting coroutine, not to this object, so it may be written
            // before alive is tested.
            deleted.insert(key);
        } catch (const std::exception& error) {
            if (!alive) {
                co_return false;
            }
            // The second round passes no list, so a refusal there is shown as a failure.
            const std::optional<QString> retryToken = retryList ? permanentRetryTokenOf(error) : std::nullopt;
            if (retryToken) {
                retryList->append({ entry, *retryToken });
            } else {
                showFailure(QStringLiteral("Deleting"));
            }
        }
        if (!alive) {
            co_return false;
        }
        co_return true;
    };

    for (const FileEntryDto& entry : entries) {
        auto one = deleteOne(entry, std::nullopt, &retries);
        if (!co_await one) {
            co_return;
        }
    }
    if (!retries.isEmpty() && m_host.isMounted()) {
        auto again = showConfirmDialog(
            *m_deps.navigator, texts.browser().confirmDeletePermanently(), texts.common().cannotBeUndone());
        const std::optional<bool> permanent = co_await again;
        if (!self) {
            co_return;
        }
        if (permanent == true) {
            for (const auto& [entry, token] : retries) {
                auto one = deleteOne(entry, token, nullptr);
                if (!co_await one) {
                    co_return;
                }
            }
        }
    }
    if (deleted.isEmpty() || !m_host.isMounted()) {
        co_return;
    }
    m_host.removeEntries(place, deleted);
    if (!stillHere(place)) {
        co_return;
    }
    auto reload = m_host.loadDirectory();
    co_await reload;
}

QCoro::Task<void> FileBrowserActions::addFilesToUpload()
{
    if (!writePossible() || !m_deps.pickLocalFiles) {
        co_return;
    }
    const QPointer<FileBrowserActions> self(this);
    // Noted before the picker opens. uploadFilesHere compares it with the place shown afterwards,
    // so files picked for one folder are not sent to another.
    const BrowserPlace place = m_host.currentPlace();
    auto pick = m_deps.pickLocalFiles();
    QList<UploadSourceFilePtr> items = co_await pick;
    if (items.isEmpty()) {
        co_return;
    }
    // The picked files have been handed over by now and are released even when the page has gone.
    if (!self || !m_host.isMounted()) {
        auto release = releaseAll(items);
        co_await release;
        co_return;
    }
    auto upload = uploadFilesHere(std::move(items), place);
    co_await upload;
}

// Takes the items over: they either go to the upload page with the request or are released here.
QCoro::Task<void> FileBrowserActions::uploadFilesHere(
    QList<UploadSourceFilePtr> items, std::optional<BrowserPlace> place)
{
    const BrowserPlace target = place.value_or(m_host.currentPlace());
    std::optional<FileRootDto> root;
    // The page, the write right and the place can change while files are being picked, so they are
    // tested here whatever the caller tested before.
    if (!items.isEmpty() && m_host.isMounted() && !m_host.isClosing() && m_host.canWrite()
        && target.isInsideRoot() && m_host.currentPlace() == target && m_deps.openUploadPage) {
        try {
            root = rootFor(*target.rootId);
        } catch (const BrowserRootMissing&) {
            // Leads to the release below, which awaits and so cannot stand in this catch block.
            root.reset();
        }
    }
    if (!root) {
        auto release = releaseAll(items);
        co_await release;
        co_return;
    }
    const QPointer<FileBrowserActions> self(this);
    UploadPageRequest request;
    request.source = m_deps.source;
    request.root = *root;
    request.relativePath = target.relativePath;
    request.deletesUseTrash = m_host.deletesUseTrash();
    request.items = std::move(items);
    // For a remote source the uploaded file is handed to the download manager under its new entry,
    // along with a way to read its bytes. The manager is held by a QPointer, because the callback
    // travels with the request and may be called after the manager has gone.
    if (isRemote()) {
        const QPointer<DownloadManager> downloads(m_deps.downloads);
        request.onUploaded
            = [downloads, root = *root](FileEntryDto entry, UploadSourceFilePtr file) -> QCoro::Task<void> {
            if (!downloads) {
                co_return;
            }
            UploadedFileCopy copy;
            copy.localPath = file->localFile();
            // Holds the file's pointer, so its bytes can be opened when they are asked for;
            // nothing is opened before that.
            copy.openBytes
                = [file]() -> QCoro::Task<std::unique_ptr<ByteStream>> { co_return file->openRead(); };
            auto cache = downloads->cacheUploadedFile(root, entry, std::move(copy));
            co_await cache;
        };
    }
    auto open = m_deps.openUploadPage(std::move(request));
    const QList<FileEntryDto> uploaded = co_await open;
    if (!self || uploaded.isEmpty() || !stillHere(target)) {
        co_return;
    }
    auto reload = m_host.loadDirectory();
    co_await reload;
    // Tested again because the reload waited too. Unlike renaming or creating a folder, this
    // method hands the host no entry itself, so the reveal has to come after the reload.
    if (self && stillHere(target)) {
        m_host.revealEntry(entryKey(uploaded.first()), true);
    }
}

} // namespace wendaro
