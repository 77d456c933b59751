/*
 * Carries out the browser page's open, download, save and share actions by joining the file
 * source, the download manager and the platform. Saving, and sharing from a source that is not
 * local, both wait in downloadEntriesForOpen for a complete set of local copies before a dialog or
 * share sheet gets them. Messages go through the two IfShown helpers, since the page can disappear
 * during any wait. The actions are coroutines that use members after they resume, so this object
 * and the download manager must outlive a running action.
 */
#include "transfers/downloads/downloaded_file_actions.h"

#include "core/async/file_work.h"
#include "core/files/no_app_to_open_error.h"
#include "core/logging/failure_text.h"
#include "core/logging/logger.h"
#include "core/platform/platform_channel_client.h"
#include "transfers/downloads/local_file_names.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace wendaro {

namespace {

const Logger kLog("DownloadCache");

// False for an empty list, which is why callers test isEmpty() separately.
bool holdsFolder(const QList<FileEntryDto>& entries)
{
    return std::any_of(entries.begin(), entries.end(),
        [](const FileEntryDto& entry) { return entry.kind == FileEntryKind::directory; });
}

// QFile::copy refuses an existing target, so this never overwrites; the target has to be a free
// name, as uniqueLocalFileName finds one.
void copyFileTo(const QString& from, const QString& to)
{
    if (!QFile::copy(from, to)) {
        throw LocalFileError(("Cannot copy " + from + " to " + to).toStdString());
    }
}

} // namespace

void replaceFileWithCopy(const QString& from, const QString& target)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        throw LocalFileError(("Cannot read " + from + ": " + source.errorString()).toStdString());
    }
    // The target is touched only by commit(). Any throw before it destroys this object, which
    // discards the temporary file and leaves the old content in place.
    QSaveFile copy(target);
    if (!copy.open(QIODevice::WriteOnly)) {
        throw LocalFileError(("Cannot write " + target + ": " + copy.errorString()).toStdString());
    }
    // Reading 1 MiB at a time keeps memory use flat whatever the file size: a file of 2.5 MiB
    // takes three rounds, the last of half a block.
    constexpr qint64 kBlock = 1 << 20;
    while (!source.atEnd()) {
        const QByteArray block = source.read(kBlock);
        // An empty block alone is no proof of a failure, so the error state decides. Without this
        // test a read error could pass for the end of the data and commit a shortened file.
        if (block.isEmpty() && source.error() != QFileDevice::NoError) {
            throw LocalFileError(("Cannot read " + from + ": " + source.errorString()).toStdString());
        }
        if (copy.write(block) != block.size()) {
            throw LocalFileError(("Cannot write " + target + ": " + copy.errorString()).toStdString());
        }
    }
    // Buffered data may reach the disk only now, so a full disk can first show here; the copy
    // counts as made only when this succeeds.
    if (!copy.commit()) {
        throw LocalFileError(("Cannot write " + target + ": " + copy.errorString()).toStdString());
    }
}

DownloadedFileActions::DownloadedFileActions(std::shared_ptr<FileSource> source, DownloadManager& downloads,
    QList<FileRootDto> roots, std::shared_ptr<DownloadedFileActionsPage> page,
    DownloadedFileActionsPlatform platform)
    : m_source(std::move(source))
    , m_downloads(downloads)
    , m_roots(std::move(roots))
    , m_page(std::move(page))
    , m_platform(std::move(platform))
{
    // Filled in once here, so that openThenReveal can call both functions without testing for an
    // empty one.
    if (!m_platform.openLocalFile) {
        m_platform.openLocalFile = [](QString path) { return wendaro::openLocalFile(path); };
    }
    if (!m_platform.revealInFinder) {
        m_platform.revealInFinder = [](QString path) { return wendaro::revealInFinder(path); };
    }
}

// Returns a copy, so an action that is waiting keeps its root even when setRoots replaces the list
// meanwhile.
std::optional<FileRootDto> DownloadedFileActions::findBrowserRoot(const QString& rootId) const
{
    for (const FileRootDto& root : m_roots) {
        if (root.id == rootId) {
            return root;
        }
    }
    return std::nullopt;
}

void DownloadedFileActions::showErrorIfShown(const QString& message) const
{
    if (pageShown()) {
        m_page->showError(message);
    }
}

// A failure is not lost with the page: when nobody can be shown it, it goes to the log instead.
void DownloadedFileActions::showFailureIfShown(const std::exception_ptr& failure) const
{
    if (pageShown()) {
        m_page->showFailure(failure);
    } else {
        kLog.warning(QStringLiteral("A file action failed"), failureText(failure));
    }
}

// An exception counts the same as the answer false at both steps. The message therefore appears
// only when opening and revealing have both failed.
QCoro::Task<void> DownloadedFileActions::openThenReveal(QString localPath)
{
    bool opened = false;
    try {
        auto open = m_platform.openLocalFile(localPath);
        opened = co_await open;
    } catch (const std::exception&) {
        opened = false;
    }
    if (opened) {
        co_return;
    }
    bool revealed = false;
    try {
        auto reveal = m_platform.revealInFinder(localPath);
        revealed = co_await reveal;
    } catch (const std::exception&) {
        revealed = false;
    }
    if (!revealed) {
        showErrorIfShown(currentTranslations()->errors().noAppToOpenFile());
    }
}

QCoro::Task<void> DownloadedFileActions::downloadOrOpenCached(FileEntryDto entry)
{
    // The lookup matches the version too, so a copy of an older size or modification time is not
    // opened. The file itself is checked as well, because it can be deleted while its task still
    // says completed.
    const std::shared_ptr<const DownloadTask> task = m_downloads.findDownloadTask(entry);
    if (task && task->status == DownloadStatus::completed && task->localPath
        && QFileInfo(*task->localPath).isFile()) {
        auto open = openThenReveal(*task->localPath);
        co_await open;
        co_return;
    }
    // A completed copy that has vanished downloads again.
    if (const std::optional<FileRootDto> root = findBrowserRoot(entry.rootId)) {
        // The manager ignores a file that is already queued or downloading, so asking twice does
        // not start a second download. The wait for the copy is not made here: the file is not
        // opened when it arrives.
        m_downloads.enqueueDownload(*root, entry);
    }
}

QCoro::Task<void> DownloadedFileActions::openLocalEntry(FileEntryDto entry)
{
    const std::optional<FileRootDto> root = findBrowserRoot(entry.rootId);
    if (!root) {
        co_return;
    }
    std::exception_ptr failure;
    bool noApp = false;
    try {
        auto open = m_source->openLocal(*root, entry);
        co_await open;
    } catch (const NoAppToOpenError& refused) {
        noApp = true;
        kLog.warning(QStringLiteral("No application could open a file"), refused.path());
    } catch (const std::exception&) {
        // Keeps the exception alive beyond the handler, so that it can be shown after the try
        // block.
        failure = std::current_exception();
    }
    if (noApp) {
        showErrorIfShown(currentTranslations()->errors().noAppToOpenFile());
    } else if (failure) {
        showFailureIfShown(failure);
    }
}

QCoro::Task<void> DownloadedFileActions::downloadEntry(FileEntryDto entry)
{
    const std::optional<FileRootDto> root = findBrowserRoot(entry.rootId);
    if (!root) {
        co_return;
    }
    // A single file is only queued, and its failure shows as a failed task. A folder is awaited
    // because reading its tree can throw, and that has no task to show it.
    if (entry.kind != FileEntryKind::directory) {
        m_downloads.enqueueDownload(*root, entry);
        co_return;
    }
    std::exception_ptr failure;
    try {
        auto folder = m_downloads.downloadFolder(*root, entry);
        co_await folder;
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (failure) {
        showFailureIfShown(failure);
    }
}

QCoro::Task<std::optional<QStringList>> DownloadedFileActions::downloadEntriesForOpen(
    QList<FileEntryDto> entries)
{
    if (entries.isEmpty() || holdsFolder(entries)) {
        co_return std::nullopt;
    }
    // All are queued before the first wait, so they download side by side.
    QList<FileRootDto> roots;
    // All roots are found before anything is queued, so one entry without a root leaves no
    // downloads behind for the others.
    for (const FileEntryDto& entry : entries) {
        const std::optional<FileRootDto> root = findBrowserRoot(entry.rootId);
        if (!root) {
            co_return std::nullopt;
        }
        roots.append(*root);
    }
    std::vector<QCoro::Task<std::optional<QString>>> downloads;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // A QCoro task runs at once up to its first suspension, so the call itself starts the
        // work; awaiting it later only collects the result.
        downloads.push_back(m_downloads.ensureDownloaded(roots[i], entries[i]));
    }
    QStringList paths;
    bool complete = true;
    // The loop goes on after a failure, so every download has ended before the answer is given.
    // With three files of which the second fails, paths holds two and the answer is none.
    for (QCoro::Task<std::optional<QString>>& download : downloads) {
        const std::optional<QString> path = co_await download;
        complete = complete && path.has_value();
        if (path) {
            paths.append(*path);
        }
    }
    if (!complete) {
        co_return std::nullopt;
    }
    // Here paths[i] belongs to entries[i]; copyDownloadedFiles relies on that.
    co_return paths;
}

QCoro::Task<void> DownloadedFileActions::saveEntriesLocally(QList<FileEntryDto> entries)
{
    if (!m_platform.isDesktop || !m_page || entries.isEmpty() || holdsFolder(entries)) {
        co_return;
    }
    // A shared folder the host no longer lists is no choice of the person's: it is said.
    QList<FileRootDto> roots;
    for (const FileEntryDto& entry : entries) {
        // downloadEntriesForOpen looks the roots up again but returns none without a reason.
        // Finding them here lets the person be told, and keeps them for the history records made
        // after the downloads.
        const std::optional<FileRootDto> root = findBrowserRoot(entry.rootId);
        if (!root) {
            kLog.info(QStringLiteral("Nothing saved: the shared folder of ") + entry.name + " is gone");
            showErrorIfShown(currentTranslations()->errors().filesNotSaved());
            co_return;
        }
        roots.append(*root);
    }
    auto download = downloadEntriesForOpen(entries);
    const std::optional<QStringList> paths = co_await download;
    // A failed or canceled download ends the save quietly, before any dialog is opened.
    if (!paths || paths->isEmpty()) {
        co_return;
    }
    bool failed = false;
    try {
        // The first file that cannot be copied ends the whole run; files saved before it stay
        // where they are.
        auto copy = copyDownloadedFiles(entries, roots, *paths);
        co_await copy;
    } catch (const std::exception&) {
        // The person reads that nothing more was saved; the log keeps why.
        kLog.warning(QStringLiteral("Saving failed"), failureText(std::current_exception()));
        failed = true;
    }
    if (failed) {
        showErrorIfShown(currentTranslations()->errors().filesNotSaved());
    }
}

QCoro::Task<void> DownloadedFileActions::copyDownloadedFiles(
    QList<FileEntryDto> entries, QList<FileRootDto> roots, QStringList paths)
{
    const std::shared_ptr<DownloadedFileActionsPage> page = m_page;
    // One file gets a save dialog, and its confirmed target may be replaced. Several files get a
    // folder picker, and there existing files are kept by choosing free names.
    if (entries.size() == 1) {
        auto choose = page->chooseSaveLocation(safeLocalFileName(entries[0].name));
        const std::optional<QString> target = co_await choose;
        if (!target) {
            co_return;
        }
        QFuture<void> copy = runFileWork([from = paths[0], to = *target] { replaceFileWithCopy(from, to); });
        co_await copy;
        auto record = recordSaveQuietly(roots[0], entries[0], *target);
        co_await record;
    } else {
        auto choose = page->chooseDirectory();
        const std::optional<QString> folder = co_await choose;
        if (!folder) {
            co_return;
        }
        // Each copy is awaited before the next name is chosen, because the name search must see
        // the files already written. Two entries named "a.txt" from different folders end as
        // "a.txt" and "a-2.txt"; side by side, both could pick "a.txt".
        for (qsizetype i = 0; i < entries.size(); ++i) {
            QFuture<QString> copy = runFileWork([folder = *folder, name = entries[i].name, from = paths[i]] {
                const QString target = uniqueLocalFileName(folder, name);
                copyFileTo(from, target);
                return target;
            });
            const QString target = co_await copy;
            auto record = recordSaveQuietly(roots[i], entries[i], target);
            co_await record;
        }
    }
    // Reached only when everything was copied: a dismissed dialog has returned and a failed copy
    // has thrown, and both keep the selection for another try.
    if (pageShown()) {
        m_page->clearSelection();
    }
}

QCoro::Task<void> DownloadedFileActions::recordSaveQuietly(
    FileRootDto root, FileEntryDto entry, QString target)
{
    try {
        auto record = m_source->recordSave(root, entry, target);
        co_await record;
    } catch (const std::exception& error) {
        kLog.fine(QStringLiteral("Save not recorded: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> DownloadedFileActions::shareEntries(QList<FileEntryDto> entries)
{
    if (!m_page || entries.isEmpty() || holdsFolder(entries)) {
        co_return;
    }
    const std::shared_ptr<DownloadedFileActionsPage> page = m_page;
    // Taken before the downloads, so the sheet points at where the entries were when sharing was
    // asked for.
    const std::optional<QRectF> origin = page->shareOriginRect(entries);
    const QString subject = entries.size() == 1 ? entries[0].name : QStringLiteral("Wendaro");
    bool shared = false;
    bool failed = false;
    try {
        // Local files are shared in place, while others need finished copies on this computer
        // first.
        if (m_source->isLocal()) {
            auto share = page->shareLocalEntries(entries, origin, subject);
            shared = co_await share;
        } else {
            auto download = downloadEntriesForOpen(entries);
            const std::optional<QStringList> paths = co_await download;
            if (!paths) {
                co_return;
            }
            auto share = m_platform.sharing->shareFiles(*paths, origin, subject);
            shared = co_await share;
        }
    } catch (const std::exception&) {
        failed = true;
    }
    // A sheet that reports no success is not a failure: no message appears and the selection
    // stays.
    if (failed) {
        showErrorIfShown(currentTranslations()->errors().filesNotShared());
    } else if (shared && pageShown()) {
        m_page->clearSelection();
    }
}

} // namespace wendaro
