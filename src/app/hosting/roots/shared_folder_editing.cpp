/*
 * Adds, repoints and opens shared folders, with the flows that ask the user through
 * SharedFolderPrompts. Adding and repointing first obtain a bookmark, which suspends, and then
 * hand changeSharedRoots a function that works on the list it is given, so changes made in between
 * are kept. The flows hold the prompts by shared pointer, because a picker or dialog may stay open
 * longer than the page, and ask isShown() before turning to the page about a failure.
 */
#include "hosting/roots/shared_folder_editing.h"

#include "core/logging/failure_text.h"
#include "core/logging/logger.h"
#include "core/platform/platform_channel_client.h"
#include "hosting/files/file_system_error.h"
#include "hosting/files/root_access_scope.h"
#include "hosting/roots/folder_path_rules.h"
#include "hosting/roots/shared_roots_access.h"

#include <algorithm>
#include <QUuid>

namespace wendaro {
namespace {

const Logger kLog(QStringLiteral("Server"));

QCoro::Task<QString> bookmarkFor(QString path)
{
    // A missing bookmark becomes an exception here, before the callers touch the settings.
    const std::optional<QString> bookmark = co_await createBookmark(path);
    if (!bookmark) {
        throw FileSystemError(QString::fromLatin1(kRetainAccessFailed), path);
    }
    co_return *bookmark;
}

QCoro::Task<void> recover(
    SettingsNotifier& settings, SharedRoot root, std::shared_ptr<SharedFolderPrompts> prompts)
{
    auto asked = prompts->unavailableFolderDialog(root);
    const std::optional<QString> answer = co_await asked;
    // Any other answer, a dismissed dialog included, leaves the root as it is, and so does a
    // canceled picker. Both changes go by id, since the root passed in is a copy that may be out
    // of date by now.
    if (answer == QStringLiteral("remove")) {
        co_await settings.removeSharedRoot(root.id);
    } else if (answer == QStringLiteral("reselect")) {
        auto chosen = prompts->chooseDirectory();
        const std::optional<QString> path = co_await chosen;
        if (path) {
            co_await reselectSharedRoot(settings, root.id, *path);
        }
    }
}

} // namespace

QCoro::Task<void> addSharedFolderPath(SettingsNotifier& settings, QString path)
{
    // Trimmed before it is normalised: " /srv/a/ " becomes "/srv/a", and a path of blanks becomes
    // empty and is ignored.
    const QString folder = normalizeFolderPath(path.trimmed());
    if (folder.isEmpty()) {
        co_return;
    }
    // This early test spares asking for a bookmark for a folder already shared; it does not
    // replace the one in the append function, as the list can change during the wait.
    for (const SharedRoot& root : settings.state().sharedRoots) {
        if (rootHasPath(root, folder)) {
            co_return;
        }
    }
    const QString bookmark = co_await bookmarkFor(folder);
    SharedRoot root;
    root.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    root.displayName = folderDisplayName(folder);
    root.localPath = folder;
    root.createdAt = QDateTime::currentDateTimeUtc();
    root.macBookmark = bookmark;
    // Appended to the list as it stands once the bookmark is made; a folder shared meanwhile by
    // another add is not shared twice.
    SharedRootsChange append = [root](QList<SharedRoot> roots) -> std::optional<QList<SharedRoot>> {
        // Compared by path, because the new root has a fresh id that no existing root would match.
        for (const SharedRoot& shared : roots) {
            if (rootHasPath(shared, root.localPath)) {
                return std::nullopt;
            }
        }
        roots.append(root);
        return roots;
    };
    auto storing = settings.changeSharedRoots(std::move(append));
    co_await storing;
}

QCoro::Task<void> reselectSharedRoot(SettingsNotifier& settings, QString rootId, QString path)
{
    // Holds its own copy of the id, so the predicate can be copied into the change function below
    // and used there again.
    const auto hasId = [rootId](const SharedRoot& root) { return root.id == rootId; };
    // Tested ahead of the bookmark, so an unknown id asks the shell for nothing.
    if (std::none_of(settings.state().sharedRoots.begin(), settings.state().sharedRoots.end(), hasId)) {
        co_return;
    }
    const QString folder = normalizeFolderPath(path.trimmed());
    const QString bookmark = co_await bookmarkFor(folder);
    // Put on the root as it stands once the bookmark is made; nothing when it was removed meanwhile.
    SharedRootsChange repoint
        = [hasId, folder, bookmark](QList<SharedRoot> roots) -> std::optional<QList<SharedRoot>> {
        const auto found = std::find_if(roots.begin(), roots.end(), hasId);
        if (found == roots.end()) {
            return std::nullopt;
        }
        *found = found->with(&SharedRoot::displayName, folderDisplayName(folder))
                     .with(&SharedRoot::localPath, folder)
                     .with(&SharedRoot::macBookmark, std::optional<QString>(bookmark));
        return roots;
    };
    auto storing = settings.changeSharedRoots(std::move(repoint));
    co_await storing;
}

QCoro::Task<void> addSharedFolder(SettingsNotifier& settings, std::shared_ptr<SharedFolderPrompts> prompts)
{
    std::exception_ptr failure;
    try {
        auto chosen = prompts->chooseDirectory();
        const std::optional<QString> path = co_await chosen;
        // A canceled picker is no failure and ends the flow without a message.
        if (!path) {
            co_return;
        }
        co_await addSharedFolderPath(settings, *path);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    // Asked at this point, not at the start, because the page may have been closed while the
    // picker or the bookmark was pending.
    if (prompts->isShown()) {
        prompts->showError(failure);
    } else {
        kLog.warning(QStringLiteral("Adding a shared folder failed"), failureText(failure));
    }
}

QCoro::Task<void> openSharedFolderOrRecover(
    ProviderContainer& container, SharedRoot root, std::shared_ptr<SharedFolderPrompts> prompts)
{
    FileHostService service = createSharedRootsAccess(container);
    // Set on this call's own service object, so the user's setting for hidden files is unchanged.
    service.showHiddenFiles = false;
    bool failed = false;
    try {
        co_await withRootFolder(
            service, root.id, [](const HostFolder& folder, const SharedRoot&) -> QCoro::Task<void> {
                // A refusal by the shell is turned into an exception, so that it meets an
                // unreachable root in the one catch below.
                if (!co_await openLocalFile(folder.path())) {
                    throw FileSystemError(QStringLiteral("Open shared folder failed"), folder.path());
                }
            });
    } catch (...) {
        failed = true;
    }
    // Without the page there is nobody to ask, so a failed opening ends here quietly.
    if (!failed || !prompts->isShown()) {
        co_return;
    }
    try {
        // Runs outside the first try, so a failure while recovering is logged and does not open
        // the dialog a second time.
        co_await recover(container.read(settingsProvider), root, std::move(prompts));
    } catch (const std::exception& error) {
        kLog.warning(QStringLiteral("Could not recover shared folder ") + root.displayName,
            QString::fromUtf8(error.what()));
    }
}

} // namespace wendaro
