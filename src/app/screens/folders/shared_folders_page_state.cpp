/*
 * Wraps the folder list in a page that can be finished once the list has a folder.
 */
#include "screens/folders/shared_folders_page_state.h"

#include "screens/common/close_route.h"
#include "translations/locale_settings.h"

namespace wendaro {

SharedFoldersPageState::SharedFoldersPageState(SharedFolderListState::Services services,
    std::optional<QString> title, bool rowsOpenFolder, QObject* parent)
    : QObject(parent)
    , m_title(std::move(title))
    , m_list(std::move(services), rowsOpenFolder)
{
    // canFinish is computed from the list's empty(), so its change signal has to be relayed from
    // there.
    connect(&m_list, &SharedFolderListState::emptyChanged, this, &SharedFoldersPageState::canFinishChanged);
}

QString SharedFoldersPageState::title() const
{
    return m_title.value_or(currentTranslations()->appName());
}

void SharedFoldersPageState::done()
{
    // Checked here as well as exposed to the view, so a call with an empty list leaves the page
    // open.
    if (canFinish())
        closeRoute(this, true);
}

void SharedFoldersPageState::close()
{
    closeRoute(this, false);
}

} // namespace wendaro
