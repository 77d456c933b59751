/*
 * Connects the settings page's properties to the stored settings. Reads go through state() to the
 * SettingsNotifier held by the provider container, so no value is copied into this object. Writes
 * start a coroutine on that notifier, and the constructor subscribes one signal per setting to its
 * changes, so a property's signal comes from the stored state and not from its setter. Start at
 * login takes a second step after the write, which changeAutostart puts in order.
 */
#include "screens/settings/settings_values.h"

#include "core/startup/auto_start.h"
#include "screens/common/action_launcher.h"
#include "translations/locale_settings.h"

namespace wendaro {
namespace {

const Logger kLog(QStringLiteral("SettingsPage"));

} // namespace

SettingsValues::SettingsValues(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_snackBar(m_services.snackBar)
{
    // An empty std::function throws when called, so changeAutostart relies on this default; a
    // function given by the caller is kept.
    if (!m_services.applyAutoStart) {
        m_services.applyAutoStart = [](bool enable) { return wendaro::applyAutoStart(enable); };
    }
    notifyOnChange(&SettingsState::deviceName, &SettingsValues::deviceNameChanged);
    notifyOnChange(&SettingsState::port, &SettingsValues::portChanged);
    notifyOnChange(&SettingsState::hideUnpaired, &SettingsValues::hideUnpairedChanged);
    notifyOnChange(&SettingsState::blockUnpaired, &SettingsValues::blockUnpairedChanged);
    notifyOnChange(&SettingsState::saveHistory, &SettingsValues::saveHistoryChanged);
    notifyOnChange(&SettingsState::historyDepth, &SettingsValues::historyDepthChanged);
    notifyOnChange(
        &SettingsState::openFilesWithSingleClick, &SettingsValues::openFilesWithSingleClickChanged);
    notifyOnChange(&SettingsState::confirmFileBrowserClose, &SettingsValues::confirmFileBrowserCloseChanged);
    notifyOnChange(&SettingsState::defaultAllowWrite, &SettingsValues::defaultAllowWriteChanged);
    notifyOnChange(&SettingsState::useTrashForDeletes, &SettingsValues::useTrashForDeletesChanged);
    notifyOnChange(&SettingsState::showHiddenFiles, &SettingsValues::showHiddenFilesChanged);
    notifyOnChange(&SettingsState::autostart, &SettingsValues::autostartChanged);
    notifyOnChange(&SettingsState::closeToTray, &SettingsValues::closeToTrayChanged);
}

const SettingsState& SettingsValues::state() const
{
    return notifier().state();
}

SettingsNotifier& SettingsValues::notifier() const
{
    return m_services.container->read(settingsProvider);
}

// Ties one field of SettingsState to one signal through member pointers. The watcher ignores the
// new value because the signals carry none: QML reads the property again through its getter.
template <class T>
void SettingsValues::notifyOnChange(T SettingsState::*field, void (SettingsValues::*changed)())
{
    notifier().watchPart(
        this, [field](const SettingsState& state) { return state.*field; },
        [this, changed](const T&) { (this->*changed)(); });
}

void SettingsValues::setCloseToTray(bool on)
{
    store(&SettingsNotifier::setCloseToTray, on);
}

void SettingsValues::setAutostart(bool enable)
{
    launch(changeAutostart(enable), QStringLiteral("Changing the start at login"));
}

void SettingsValues::launch(QCoro::Task<void> task, const QString& action)
{
    launchAction(this, std::move(task), { kLog, action, m_snackBar });
}

QCoro::Task<void> SettingsValues::changeAutostart(bool enable)
{
    // The object may be destroyed while the write is suspended, so members are touched after the
    // co_await only once this pointer is checked.
    const QPointer<SettingsValues> self(this);
    auto storing = reportFailure(notifier().setAutostart(enable));
    const bool stored = co_await storing;
    // A failed write has already been reported by reportFailure, so the desktop's entry is left
    // alone and no second message appears.
    if (!self || !stored) {
        co_return;
    }
    if (!m_services.applyAutoStart(enable)) {
        showError(currentTranslations()->errors().autostartChangeFailed());
    }
}

// Turns a write that throws into false, so the caller can branch on it. Exceptions not derived
// from std::exception still pass through to the caller.
QCoro::Task<bool> SettingsValues::reportFailure(QCoro::Task<void> write)
{
    const QPointer<SettingsValues> self(this);
    try {
        co_await write;
        co_return true;
    } catch (const std::exception&) {
        // m_snackBar is a member, so it is read only while the object lives; after that the
        // failure is reported without a snack bar.
        reportActionFailure({ kLog, QStringLiteral("Storing a setting"), self ? m_snackBar : nullptr },
            std::current_exception());
    }
    co_return false;
}

void SettingsValues::showError(const QString& message)
{
    if (m_snackBar) {
        m_snackBar->showErrorSnackBar(message);
    }
}

} // namespace wendaro
