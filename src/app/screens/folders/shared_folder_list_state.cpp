/*
 * Keeps the list of shared folders in step with the settings and runs its add, remove and open
 * actions. The actions do not touch the rows themselves: they go through the settings notifier or
 * the shared-folder flows, and the rows follow when the watched settings change. Since the list
 * may be destroyed while an action waits, add and remove hold it through a QPointer.
 */
#include "screens/folders/shared_folder_list_state.h"

#include "core/settings/settings_notifier.h"
#include "hosting/roots/shared_folder_editing.h"
#include "screens/common/action_launcher.h"
#include "screens/settings/shared_folder_prompts.h"

#include <QScopeGuard>

namespace wendaro {
namespace {

const Logger kLog(QStringLiteral("SharedFolders"));

} // namespace

SharedFolderListState::SharedFolderListState(Services services, bool rowsOpenFolder, QObject* parent)
    : QObject(parent)
    , m_container(*services.container)
    , m_navigator(services.navigator)
    , m_snackBar(services.snackBar)
    , m_picker(services.picker)
    , m_rowsOpenFolder(rowsOpenFolder)
{
    // A given picker wins; with neither picker nor navigator, m_picker stays null and prompts
    // answers each choice with nothing.
    if (!m_picker && services.navigator)
        m_picker = systemFolderPicker(*services.navigator);
    SettingsNotifier& settings = m_container.read(settingsProvider);
    m_folders.reset(settings.state().sharedRoots);
    settings.watch(this, [this](const SettingsState& state) {
        // empty() reads the model, so the old value must be taken before reset replaces the rows.
        const bool wasEmpty = empty();
        m_folders.reset(state.sharedRoots);
        if (wasEmpty != empty())
            Q_EMIT emptyChanged();
    });
}

void SharedFolderListState::launch(QCoro::Task<void> task, const QString& action)
{
    launchAction(this, std::move(task), { kLog, action, m_snackBar });
}

std::shared_ptr<SharedFolderPrompts> SharedFolderListState::prompts()
{
    // The lambda captures the shared pointer rather than this, so the picker outlives the list if
    // a flow still needs it.
    const std::shared_ptr<FolderPicker> picker = m_picker;
    auto choose = [picker]() -> QCoro::Task<std::optional<QString>> {
        if (!picker)
            return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
        return picker->chooseDirectory();
    };
    // If either service is gone, the prompts are made without both.
    if (!m_navigator || !m_snackBar)
        return std::make_shared<PageSharedFolderPrompts>(this, nullptr, nullptr, std::move(choose));
    return sharedFolderPrompts(this, *m_navigator, *m_snackBar, std::move(choose));
}

void SharedFolderListState::addFolder()
{
    launch(addFolderAction(), QStringLiteral("Adding a shared folder"));
}

void SharedFolderListState::removeFolder(const QString& rootId)
{
    launch(removeFolderAction(rootId), QStringLiteral("Removing a shared folder"));
}

void SharedFolderListState::openFolder(const QString& rootId)
{
    launch(openFolderAction(rootId), QStringLiteral("Opening a shared folder"));
}

QCoro::Task<void> SharedFolderListState::addFolderAction()
{
    // Set before the first wait and tested on entry, so overlapping calls end here without opening
    // another picker.
    if (m_adding)
        co_return;
    m_adding = true;
    const QPointer<SharedFolderListState> self(this);
    // Runs on each way out, exceptions included, so a failed add does not block the next one. The
    // list may be gone by then, hence the check.
    const auto release = qScopeGuard([self] {
        if (self)
            self->m_adding = false;
    });
    // The flow reports its own failures while the list is shown.
    auto adding = addSharedFolder(m_container.read(settingsProvider), prompts());
    co_await adding;
}

QCoro::Task<void> SharedFolderListState::removeFolderAction(QString rootId)
{
    const QPointer<SharedFolderListState> self(this);
    const QPointer<SnackBarService> snackBar = m_snackBar;
    try {
        auto removing = m_container.read(settingsProvider).removeSharedRoot(rootId);
        co_await removing;
    } catch (const std::exception&) {
        // Once the list is gone the failure is reported without a snack bar.
        reportActionFailure({ kLog, QStringLiteral("Removing a shared folder"), self ? snackBar : nullptr },
            std::current_exception());
    }
}

QCoro::Task<void> SharedFolderListState::openFolderAction(QString rootId)
{
    if (!m_rowsOpenFolder)
        co_return;
    // Looks the id up in the current settings; an id no longer stored opens nothing.
    for (const SharedRoot& root : m_container.read(settingsProvider).state().sharedRoots) {
        if (root.id == rootId) {
            auto opening = openSharedFolderOrRecover(m_container, root, prompts());
            co_await opening;
            co_return;
        }
    }
}

} // namespace wendaro
