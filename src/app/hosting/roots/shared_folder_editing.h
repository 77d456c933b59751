#pragma once

#include "core/providers/provider_container.h"
#include "core/settings/settings_notifier.h"
#include "core/settings/shared_root.h"

#include <exception>
#include <memory>
#include <optional>
#include <QCoro/QCoroTask>

namespace wendaro {

// The message of the failure raised when the shell makes no bookmark for a chosen folder.
inline constexpr char kRetainAccessFailed[] = "Could not retain access to the selected folder";

// Adds a root for the folder: nothing for an empty path or one already shared (compared by
// the platform path rules); otherwise the shell's bookmark is made first (none fails with
// FileSystemError kRetainAccessFailed and changes nothing) and the root is appended to the
// list as it stands after that (unless an add that overlapped shared the folder meanwhile),
// stored, then set in the settings.
QCoro::Task<void> addSharedFolderPath(SettingsNotifier& settings, QString path);

// Points the root with the id at another folder, keeping its id, creation time and place in
// the list as it stands once the bookmark is made; nothing when no root has the id. No test
// for a folder shared twice is made here.
QCoro::Task<void> reselectSharedRoot(SettingsNotifier& settings, QString rootId, QString path);

// What the shared-folders page supplies to the flows below; the screens implement it.
class SharedFolderPrompts {
public:
    virtual ~SharedFolderPrompts() = default;
    // The folder picker: a path, or nothing when the user cancels.
    virtual QCoro::Task<std::optional<QString>> chooseDirectory() = 0;
    // Whether the page that started the flow is still shown.
    virtual bool isShown() const = 0;
    // A failure of adding a folder: its detail goes to the log, the person's text to the
    // error snack bar.
    virtual void showError(std::exception_ptr failure) = 0;
    // The dialog for a folder that cannot be opened: "remove", "reselect" or nothing.
    virtual QCoro::Task<std::optional<QString>> unavailableFolderDialog(SharedRoot root) = 0;
};

// "Add folder": picks a folder and adds it; a failure goes to the page while it is shown,
// else only to the log.
QCoro::Task<void> addSharedFolder(SettingsNotifier& settings, std::shared_ptr<SharedFolderPrompts> prompts);

// Opens the root's folder in the file manager; when that fails in any way (the root cannot
// be reached included) and the page is still shown, offers to remove the root or to choose
// its folder again. Failures of that removal or re-choice are not reported.
QCoro::Task<void> openSharedFolderOrRecover(
    ProviderContainer& container, SharedRoot root, std::shared_ptr<SharedFolderPrompts> prompts);

} // namespace wendaro
