/*
 * Mirrors three settings for the sheet and writes them back. A setter does not touch m_shown: it
 * starts the write, and the new value arrives through the watch on the settings notifier, which
 * updates m_shown and emits changed().
 */
#include "screens/app/quick_options_sheet_state.h"

#include "core/logging/logger.h"
#include "screens/common/action_launcher.h"

#include <QPointer>

namespace wendaro {

namespace {
const Logger kLog("Settings");
} // namespace

QuickOptionsSheetState::QuickOptionsSheetState(SettingsNotifier& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_shown(shownOf(settings.state()))
{
    settings.watchPart(this, &QuickOptionsSheetState::shownOf, [this](const Shown& shown) {
        m_shown = shown;
        Q_EMIT changed();
    });
}

QuickOptionsSheetState::Shown QuickOptionsSheetState::shownOf(const SettingsState& state)
{
    return { state.openFilesWithSingleClick, state.confirmFileBrowserClose, state.saveHistory };
}

void QuickOptionsSheetState::setOpenFilesWithSingleClick(bool on)
{
    launch(store(m_settings.setOpenFilesWithSingleClick(on)));
}

void QuickOptionsSheetState::setConfirmFileBrowserClose(bool on)
{
    launch(store(m_settings.setConfirmFileBrowserClose(on)));
}

void QuickOptionsSheetState::setSaveHistory(bool on)
{
    launch(store(m_settings.setSaveHistory(on)));
}

void QuickOptionsSheetState::launch(QCoro::Task<void> task)
{
    launchAction(this, std::move(task), { kLog, QStringLiteral("Storing a quick option"), nullptr });
}

QCoro::Task<void> QuickOptionsSheetState::store(QCoro::Task<void> write)
{
    // The sheet can be destroyed while the write is pending, so this is checked before emitting.
    const QPointer<QuickOptionsSheetState> self(this);
    try {
        co_await std::move(write);
    } catch (const std::exception& error) {
        kLog.warning(QStringLiteral("Failed to store a quick option"), QString::fromUtf8(error.what()));
        // The switch goes back to the value that stayed stored.
        if (self) {
            // m_shown was never altered, so re-reading it is enough: if saveHistory is true and
            // storing false fails, the signal makes the switch read true again.
            Q_EMIT changed();
        }
    }
}

} // namespace wendaro
