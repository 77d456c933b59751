/*
 * Edits the port and the discovery settings as text and switches, and stores them on submit.
 * Settings are turned into fields when the dialog opens; on submit the fields are read into a
 * typed choice, and comparing them with the opening values leaves only the edited settings to
 * write. The writes run one after another and stop once the dialog is no longer shown. The dialog
 * then closes with the port in force, which the opening coroutine hands to its caller.
 */
#include "screens/settings/port_discovery_dialog.h"

#include "core/records/network_endpoint.h"
#include "discovery/scans/ip_range.h"
#include "screens/common/action_launcher.h"
#include "screens/common/close_route.h"
#include "translations/locale_settings.h"

namespace wendaro {

namespace {

const Logger kLog(QStringLiteral("PortDiscoveryDialog"));

// Empty text is no number either, so it gives no value, just like letters or a port out of range.
std::optional<int> portNumber(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || !isPortInRange(value)) {
        return std::nullopt;
    }
    return value;
}

// True for empty text, so the port field can be cleared. Only the ASCII digits count, not the
// digits of other scripts.
bool onlyDigits(const QString& text)
{
    for (const QChar character : text) {
        if (character < QLatin1Char('0') || character > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

} // namespace

// Used to fill the fields and again in portDiscoveryChanges to see what was edited, so equal
// settings must give equal text. A group "g" with multicast port 5000 becomes "g:5000", without a
// port just "g"; a missing scan range becomes an empty field.
PortDiscoveryFields portDiscoveryFieldsOf(const SettingsState& settings)
{
    PortDiscoveryFields fields;
    fields.port = QString::number(settings.port);
    fields.multicastGroup = settings.multicastGroup;
    if (settings.multicastPort) {
        fields.multicastGroup += QLatin1Char(':') + QString::number(*settings.multicastPort);
    }
    fields.scanRange = settings.scanIpRange.value_or(QString());
    fields.multicastScan = settings.multicastScan;
    fields.mdnsScan = settings.mdnsScan;
    fields.fullNetScan = settings.fullNetScan;
    return fields;
}

PortDiscoveryReading readPortDiscoveryFields(const PortDiscoveryFields& fields)
{
    PortDiscoveryChoice choice;
    const QString port = fields.port.trimmed();
    // An empty port field is not refused: the choice then keeps the port a new PortDiscoveryChoice
    // starts with.
    if (!port.isEmpty()) {
        const std::optional<int> number = portNumber(port);
        if (!number) {
            return { std::nullopt, PortDiscoveryRefusal::invalidPort };
        }
        choice.port = *number;
    }
    // The group is stored as typed: discovery reports an address it cannot join.
    const QStringList groupParts = fields.multicastGroup.trimmed().split(QLatin1Char(':'));
    choice.multicastGroup = groupParts.first();
    // "g:5000" gives the group "g" and port 5000. Splitting yields at least one part even for
    // empty text, so first() above is valid. A second part that is no valid port is not refused
    // but reads as no multicast port.
    if (groupParts.size() >= 2) {
        choice.multicastPort = portNumber(groupParts.at(1));
    }
    const QString range = fields.scanRange.trimmed();
    if (!range.isEmpty()) {
        // Parsed only as a check; what is kept is the trimmed text, not the parsed range.
        if (!parseIpRange(range).range) {
            return { std::nullopt, PortDiscoveryRefusal::invalidIpRange };
        }
        choice.scanIpRange = range;
    }
    choice.multicastScan = fields.multicastScan;
    choice.mdnsScan = fields.mdnsScan;
    choice.fullNetScan = fields.fullNetScan;
    return { choice, PortDiscoveryRefusal::none };
}

// Compares with the settings as they were at opening, not as they are now, so a setting changed
// elsewhere meanwhile is overwritten only if its own field was edited. The raw text is compared:
// an added blank counts as an edit even if the value read from it is the same.
PortDiscoveryChanges portDiscoveryChanges(
    const SettingsState& opened, const PortDiscoveryFields& fields, const PortDiscoveryChoice& choice)
{
    const PortDiscoveryFields shown = portDiscoveryFieldsOf(opened);
    const auto ifChanged = [](bool changed, const auto& value) {
        using Value = std::decay_t<decltype(value)>;
        return changed ? std::optional<Value>(value) : std::nullopt;
    };
    // The group field holds both the group and the multicast port.
    const bool groupChanged = fields.multicastGroup != shown.multicastGroup;
    PortDiscoveryChanges changes;
    changes.port = ifChanged(fields.port != shown.port, choice.port);
    changes.multicastGroup = ifChanged(groupChanged, choice.multicastGroup);
    // This is an optional inside an optional. Shortening "g:5000" to "g" gives an outer value that
    // holds an empty port, so the stored port is removed; an unedited field leaves the outer one
    // empty and nothing is written.
    changes.multicastPort = ifChanged(groupChanged, choice.multicastPort);
    changes.multicastScan = ifChanged(fields.multicastScan != shown.multicastScan, choice.multicastScan);
    changes.mdnsScan = ifChanged(fields.mdnsScan != shown.mdnsScan, choice.mdnsScan);
    changes.fullNetScan = ifChanged(fields.fullNetScan != shown.fullNetScan, choice.fullNetScan);
    changes.scanIpRange = ifChanged(fields.scanRange != shown.scanRange, choice.scanIpRange);
    return changes;
}

// One snapshot of the settings serves for filling the fields and for the later comparison. The
// fields do not follow changes made to the settings while the dialog is open.
PortDiscoveryDialogState::PortDiscoveryDialogState(
    SettingsNotifier& settings, SnackBarService* snackBar, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_snackBar(snackBar)
    , m_opened(settings.state())
    , m_fields(portDiscoveryFieldsOf(m_opened))
{
}

void PortDiscoveryDialogState::setPortText(const QString& text)
{
    if (text == m_fields.port || !onlyDigits(text)) {
        // Emitted even though nothing was taken over: the input may already show the refused text,
        // and the signal makes it read the kept value again. With "8080" kept, typing "8080x" goes
        // back to "8080".
        Q_EMIT changed();
        return;
    }
    m_fields.port = text;
    Q_EMIT changed();
}

// Any text is taken while typing; reading it waits until submit. Setting the same text again emits
// nothing, so an input that writes back what it has just read starts no loop.
void PortDiscoveryDialogState::setMulticastGroupText(const QString& text)
{
    if (text != m_fields.multicastGroup) {
        m_fields.multicastGroup = text;
        Q_EMIT changed();
    }
}

void PortDiscoveryDialogState::setScanRangeText(const QString& text)
{
    if (text != m_fields.scanRange) {
        m_fields.scanRange = text;
        Q_EMIT changed();
    }
}

void PortDiscoveryDialogState::setMulticastScan(bool on)
{
    if (on != m_fields.multicastScan) {
        m_fields.multicastScan = on;
        Q_EMIT changed();
    }
}

void PortDiscoveryDialogState::setMdnsScan(bool on)
{
    if (on != m_fields.mdnsScan) {
        m_fields.mdnsScan = on;
        Q_EMIT changed();
    }
}

void PortDiscoveryDialogState::setFullNetScan(bool on)
{
    if (on != m_fields.fullNetScan) {
        m_fields.fullNetScan = on;
        Q_EMIT changed();
    }
}

void PortDiscoveryDialogState::setBusy(bool busy)
{
    if (busy != m_busy) {
        m_busy = busy;
        Q_EMIT changed();
    }
}

void PortDiscoveryDialogState::submit()
{
    launchAction(
        this, applyPortDiscovery(), { kLog, QStringLiteral("Storing the port and discovery"), m_snackBar });
}

void PortDiscoveryDialogState::cancel()
{
    closeRoute(this, QVariant());
}

QCoro::Task<void> PortDiscoveryDialogState::applyPortDiscovery()
{
    // Stops a second submit while the first is still storing. There is no wait between this check
    // and setBusy(true), so two submits cannot both get past it.
    if (m_busy) {
        co_return;
    }
    const PortDiscoveryReading reading = readPortDiscoveryFields(m_fields);
    // Nothing has been stored yet, so a refused field leaves all settings as they were and the
    // dialog open for correction. Without a choice the refusal is either the port or the scan
    // range, which is why two messages are enough.
    if (!reading.choice) {
        if (m_snackBar && isRouteShown(this)) {
            const auto texts = currentTranslations();
            m_snackBar->showErrorSnackBar(reading.refusal == PortDiscoveryRefusal::invalidPort
                    ? texts->errors().invalidPort()
                    : texts->errors().invalidIpRange());
        }
        co_return;
    }
    const PortDiscoveryChanges changes = portDiscoveryChanges(m_opened, m_fields, *reading.choice);
    setBusy(true);
    const QPointer<PortDiscoveryDialogState> self(this);
    // Taken before the first wait: afterwards the dialog may be destroyed, and m_settings could no
    // longer be reached through it.
    SettingsNotifier& settings = m_settings;
    // Each value is stored only while the dialog is still open; a dismissed dialog stores
    // the rest no more.
    const auto shown = [&self] { return self && isRouteShown(self); };
    try {
        // Values stored before a failure or a dismissal stay stored. The comparison base m_opened
        // is not moved on, so another submit after a failure writes the edited values again from
        // the first.
        if (shown() && changes.port) {
            auto storing = settings.setPort(*changes.port);
            co_await storing;
        }
        if (shown() && changes.multicastGroup) {
            auto storing = settings.setMulticastGroup(*changes.multicastGroup);
            co_await storing;
        }
        if (shown() && changes.multicastPort) {
            auto storing = settings.setMulticastPort(*changes.multicastPort);
            co_await storing;
        }
        if (shown() && changes.multicastScan) {
            auto storing = settings.setMulticastScan(*changes.multicastScan);
            co_await storing;
        }
        if (shown() && changes.mdnsScan) {
            auto storing = settings.setMdnsScan(*changes.mdnsScan);
            co_await storing;
        }
        if (shown() && changes.fullNetScan) {
            auto storing = settings.setFullNetScan(*changes.fullNetScan);
            co_await storing;
        }
        if (shown() && changes.scanIpRange) {
            auto storing = settings.setScanIpRange(*changes.scanIpRange);
            co_await storing;
        }
        if (shown()) {
            // Closes with a port even if it was not edited, falling back to the stored one, so
            // that a submit can be told from a cancel.
            closeRoute(self, changes.port.value_or(settings.state().port));
        }
    } catch (const std::exception&) {
        // A store that failed ends the submit without a message; the dialog stays open for
        // another try.
        reportActionFailure(
            { kLog, QStringLiteral("Storing the port and discovery"), nullptr }, std::current_exception());
    }
    // Reached after success and failure alike. Without it a failed store would leave the dialog
    // busy and later submits would return at once.
    if (self) {
        self->setBusy(false);
    }
}

QCoro::Task<std::optional<int>> showPortDiscoveryDialog(
    AppNavigator& navigator, SettingsNotifier& settings, SnackBarService* snackBar)
{
    auto* state = new PortDiscoveryDialogState(settings, snackBar);
    auto opened = navigator.open(AppRoute::Kind::dialog, QStringLiteral("PortDiscoveryDialog"), state);
    const std::optional<QVariant> result = co_await opened;
    // Dismissing gives no result and Cancel gives an invalid variant; both come out as no value. A
    // submit gives the port: 9000 if it was changed to that, or the stored 8080 if it was left
    // alone.
    if (!result || !result->canConvert<int>() || !result->isValid()) {
        co_return std::nullopt;
    }
    co_return result->toInt();
}

} // namespace wendaro
