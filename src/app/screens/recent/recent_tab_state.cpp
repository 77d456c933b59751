/*
 * Drives the Recent tab: it joins the history, running uploads, paired devices and nearby devices
 * into device chips, list rows and upload cards. A change in any of these four sources runs
 * rebuild(), which derives everything anew and signals only the parts that differ. Selection calls
 * go to m_selection and then through updateSelection(), which brings counts, check marks and
 * listeners into line. Work that waits for a dialog or a device runs as a coroutine started by
 * launch(), and checks after waiting that the tab still exists before touching it.
 */
#include "screens/recent/recent_tab_state.h"

#include "core/paired/favorite_devices_notifier.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "discovery/pairing/client_paired_connection.h"
#include "hosting/local/local_browse_session.h"
#include "hosting/server/server_notifier.h"
#include "hosting/uploads/active_uploads_notifier.h"
#include "screens/common/action_launcher.h"
#include "screens/common/confirm_dialog.h"
#include "screens/common/home_tab_notifier.h"
#include "screens/common/screen_format.h"
#include "screens/devices/device_type_icon.h"
#include "screens/recent/recent_entry_details.h"
#include "screens/recent/recent_entry_text.h"
#include "transfers/history/recent_files_notifier.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

#include <QDateTime>
#include <QTimer>
#include <stdexcept>
#include <tuple>

namespace wendaro {

namespace {

const Logger kLog(QStringLiteral("RecentTab"));

// Letter case does not count, so a fingerprint written in capitals matches its lower-case form.
bool sameFingerprint(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

TransferSummary summaryOf(const ActiveUpload& upload)
{
    TransferSummary summary;
    summary.direction = TransferDirection::receive;
    summary.fileCount = int(upload.files.size());
    summary.startedAtMs = upload.startedAt;
    // Failed files count as finished, and their received bytes stay in the sum. One completed, one
    // failed and one receiving file give finishedCount 2 and activeCount 1. The name shown is that
    // of the first receiving file in list order.
    for (const ActiveUploadFile& file : upload.files) {
        summary.totalBytes += file.size;
        summary.transferredBytes += file.receivedBytes;
        if (file.status == ActiveUploadFileStatus::completed || file.status == ActiveUploadFileStatus::failed)
            ++summary.finishedCount;
        if (file.status == ActiveUploadFileStatus::receiving) {
            ++summary.activeCount;
            if (summary.currentName.isEmpty())
                summary.currentName = file.name;
        }
    }
    summary.doneBytes = summary.transferredBytes;
    return summary;
}

} // namespace

RecentTabState::RecentTabState(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_navigator(m_services.navigator)
    , m_snackBar(m_services.snackBar)
    , m_entries([this](const QString& id) { return m_selection.contains(id); })
{
    // The defaults below fill only the callbacks the caller left empty. They hold the container by
    // reference, so it must outlive them and the copies that running coroutines take.
    ProviderContainer& container = *m_services.container;
    if (!m_services.openLocalSession) {
        m_services.openLocalSession = [&container]() { return openLocalBrowseSession(container); };
    }
    if (!m_services.connectDevice) {
        m_services.connectDevice
            = [&container](Device device) { return connectPairedDevice(container, device); };
    }
    if (!m_services.cancelUpload) {
        m_services.cancelUpload = [&container](QString sessionId) {
            return container.read(serverProvider).cancelUploadSession(std::move(sessionId));
        };
    }
    const auto rebuildOnChange = [this](const auto&) { rebuild(); };
    container.read(recentFilesProvider).watch(this, rebuildOnChange);
    container.read(activeUploadsProvider).watch(this, rebuildOnChange);
    container.read(favoriteDevicesProvider).watch(this, rebuildOnChange);
    container.read(nearbyDevicesProvider).watch(this, rebuildOnChange);
    HomeTabNotifier& tabs = container.read(homeTabProvider);
    // Read before the watch is set, so its first call already has a tab to compare with.
    m_lastTab = tabs.state();
    tabs.watch(this, [this](HomeTab tab) {
        // Leaving the tab ends the selection.
        if (m_lastTab == HomeTab::recent && tab != HomeTab::recent)
            exitSelectionMode();
        m_lastTab = tab;
    });
    rebuild();
}

RecentTabState::~RecentTabState()
{
    // Listeners that follow the mode would otherwise still think it is on after the tab is gone.
    if (m_selection.active())
        Q_EMIT selectionModeChanged(false);
}

QVariantList RecentTabState::chipsOf() const
{
    QVariantList chips;
    // The index is the value selectHistoryDevice() takes. With m_selectedGroup at -1 no chip here
    // is marked, as all devices are shown.
    for (int index = 0; index < m_groups.size(); ++index) {
        const RecentDeviceGroup& group = m_groups.at(index);
        chips.append(QVariantMap {
            { QStringLiteral("index"), index },
            { QStringLiteral("chipName"), shortenPeerName(group.name) },
            { QStringLiteral("chipIcon"), deviceTypeIcon(group.deviceType) },
            { QStringLiteral("chipSelected"), index == m_selectedGroup },
        });
    }
    return chips;
}

QList<QObject*> RecentTabState::uploads() const
{
    QList<QObject*> cards;
    for (TransferProgressCardState* card : m_uploadCards)
        cards.append(card);
    return cards;
}

QString RecentTabState::allChipLabel() const
{
    return m_groups.isEmpty() ? currentTranslations()->welcome().startUsing()
                              : currentTranslations()->history().all();
}

QStringList RecentTabState::visibleIds() const
{
    QStringList ids;
    for (const RecentEntryRow& row : m_entries.rows())
        ids.append(row.entry.id);
    return ids;
}

const FavoriteDevice* RecentTabState::pairedWith(const std::optional<QString>& fingerprint) const
{
    if (!fingerprint)
        return nullptr;
    // The result points at an entry of the paired list, so callers use it at once and do not keep
    // it across a co_await.
    for (const FavoriteDevice& device : m_services.container->read(favoriteDevicesProvider).state()) {
        if (sameFingerprint(device.fingerprint, *fingerprint))
            return &device;
    }
    return nullptr;
}

std::optional<Device> RecentTabState::nearbyWith(const QString& fingerprint) const
{
    for (const Device& device : m_services.container->read(nearbyDevicesProvider).orderedDevices()) {
        if (sameFingerprint(device.fingerprint, fingerprint))
            return device;
    }
    return std::nullopt;
}

QString RecentTabState::peerNameOf(const RecentFileEntry& entry) const
{
    if (entry.direction == RecentFileDirection::local)
        return deviceTypeLabel(DeviceType::thisDevice);
    // The name known from the pairing wins over the alias stored with the entry, so a row can
    // change its peer name on a later rebuild.
    if (const FavoriteDevice* device = pairedWith(entry.peerFingerprint))
        return shownName(*device);
    return entry.peerAlias;
}

QString RecentTabState::senderName(const ActiveUpload& upload) const
{
    const FavoriteDevice* device = pairedWith(upload.sender.fingerprint);
    return device ? shownName(*device) : upload.sender.alias;
}

void RecentTabState::rebuild()
{
    // Both snapshots are taken before a member changes and compared at the end, so a rebuild that
    // alters nothing visible stays silent.
    const auto scalars
        = [this] { return std::tuple(m_selectedGroup, showAllChip(), allChipLabel(), showEmpty()); };
    const auto before = scalars();
    const auto counts = [this] { return std::tuple(canStartSelection(), m_shownSelected, m_shownTotal); };
    const auto countsBefore = counts();
    ProviderContainer& container = *m_services.container;
    const QList<RecentFileEntry>& history = container.read(recentFilesProvider).state();
    const QList<ActiveUpload> uploads = container.read(activeUploadsProvider).state().values();
    m_groups = recentDeviceGroups(uploads, history, container.read(favoriteDevicesProvider).state());

    // The stored choice is matched against the new groups, since devices may have come, gone or
    // moved. The result is written back, so the next rebuild starts from it.
    const HistoryDeviceSelection restored = restoreHistoryDeviceSelection(historyDeviceSelection(), m_groups);
    m_selectedGroup = restored.index;
    writeSelection(restored);

    // A null group stands for all devices. The pointer stays good because m_groups is not changed
    // again in this method.
    const RecentDeviceGroup* group = m_selectedGroup >= 0 ? &m_groups.at(m_selectedGroup) : nullptr;
    QList<RecentEntryRow> rows;
    for (const RecentFileEntry& entry : history) {
        // The peer's name is shown only while all devices are listed; under one device's chip it
        // would repeat on each row.
        if (!group || isInGroup(entry, *group))
            rows.append({ entry, peerNameOf(entry), group == nullptr });
    }
    QList<ActiveUpload> visibleUploads;
    for (const ActiveUpload& upload : uploads) {
        // Uploads are matched by fingerprint, so a group without an id shows none.
        if (!group || (group->id && sameFingerprint(upload.sender.fingerprint, *group->id)))
            visibleUploads.append(upload);
    }
    // The rows go in before the counts are updated, because the total is read from m_entries.
    m_entries.update(std::move(rows));
    const bool otherCards = rebuildUploadCards(visibleUploads);
    // The picked ids stay as they were: the rows that came read theirs when drawn.
    updateShownCounts();
    if (counts() != countsBefore)
        Q_EMIT selectionChanged();
    QVariantList chips = chipsOf();
    // A new chip list is built each time but swapped in only when it differs, so a mere progress
    // change leaves the chips alone.
    if (chips != m_chips) {
        m_chips = std::move(chips);
        Q_EMIT chipsChanged();
    }
    if (otherCards)
        Q_EMIT uploadsChanged();
    if (scalars() != before)
        Q_EMIT changed();

    // A selected row that went out of view ends the selection, once this change is drawn.
    if (m_selection.active() && !m_exitQueued) {
        for (const QString& id : m_selection.ids()) {
            // One picked id without a row is enough to end the whole selection.
            if (!m_entries.rowOf(id)) {
                m_exitQueued = true;
                // Waits for the event loop, so the exit does not signal from inside this rebuild.
                // m_exitQueued keeps further rebuilds from queuing a second exit, and with this
                // object as context the timer does nothing once the tab is destroyed.
                QTimer::singleShot(0, this, [this] {
                    m_exitQueued = false;
                    exitSelectionMode();
                });
                break;
            }
        }
    }
}

bool RecentTabState::rebuildUploadCards(const QList<ActiveUpload>& uploads)
{
    // Copied because the loop takes entries out of m_uploadSessions as it goes.
    const QStringList previous = m_uploadSessions;
    QList<TransferProgressCardState*> cards;
    QStringList sessions;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const ActiveUpload& upload : uploads) {
        const qsizetype kept = m_uploadSessions.indexOf(upload.sessionId);
        TransferProgressCardState* card = nullptr;
        if (kept >= 0) {
            // The card and session lists run in parallel, so an entry leaves both at the same
            // index. What remains after the loop belongs to uploads no longer shown. With A and B
            // on show and B and C wanted, B keeps its card, C gets a new one and A's is left over.
            card = m_uploadCards.takeAt(kept);
            m_uploadSessions.removeAt(kept);
        } else {
            card = new TransferProgressCardState(this);
            // The handler outlives this loop, so it needs its own copy of the id.
            const QString sessionId = upload.sessionId;
            connect(card, &TransferProgressCardState::cancelRequested, this,
                [this, sessionId] { cancelUpload(sessionId); });
        }
        const FavoriteDevice* device = pairedWith(upload.sender.fingerprint);
        card->update(senderName(upload), device ? device->deviceType : upload.sender.deviceType,
            summaryOf(upload), now);
        cards.append(card);
        sessions.append(upload.sessionId);
    }
    // Cards of uploads that ended or went out of view go once the view has let them go.
    // The same sessions in the same order are shown by the same cards.
    const bool other = sessions != previous;
    // deleteLater() waits for the event loop, which leaves rebuild() time to send uploadsChanged
    // first.
    for (TransferProgressCardState* gone : std::as_const(m_uploadCards))
        gone->deleteLater();
    m_uploadCards = cards;
    m_uploadSessions = sessions;
    return other;
}

void RecentTabState::refreshUploads()
{
    // Refreshes progress without a rebuild: each card keeps its title and device type and gets new
    // sums and the current time. A session missing from the notifier leaves its card as it is
    // until a rebuild removes it.
    if (m_uploadCards.isEmpty())
        return;
    const QMap<QString, ActiveUpload>& uploads = m_services.container->read(activeUploadsProvider).state();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int at = 0; at < m_uploadCards.size(); ++at) {
        const auto found = uploads.constFind(m_uploadSessions.at(at));
        if (found != uploads.cend())
            m_uploadCards.at(at)->update(
                m_uploadCards.at(at)->title(), m_uploadCards.at(at)->deviceType(), summaryOf(*found), now);
    }
}

void RecentTabState::writeSelection(const HistoryDeviceSelection& selection)
{
    historyDeviceSelection() = selection;
    // The group count is stored but not told: going from three groups to four with the same index,
    // name and id sends no signal.
    const QVariantList told { selection.index, selection.name.value_or(QString()),
        selection.id.value_or(QString()) };
    if (told != m_toldFilter) {
        m_toldFilter = told;
        Q_EMIT deviceFilterChanged(told.at(0).toInt(), told.at(1).toString(), told.at(2).toString());
    }
}

void RecentTabState::updateShownCounts()
{
    // With the mode off the counts keep their last values instead of dropping to zero.
    if (m_selection.active()) {
        m_shownSelected = int(m_selection.ids().size());
        m_shownTotal = m_entries.count();
    }
}

void RecentTabState::updateSelection(bool modeChanged)
{
    // The order matters: listeners of the signals below read counts and check marks that are
    // already current, and the mode is told last.
    updateShownCounts();
    m_entries.refreshSelection();
    Q_EMIT selectionChanged();
    if (modeChanged)
        Q_EMIT selectionModeChanged(m_selection.active());
}

void RecentTabState::selectHistoryDevice(int index)
{
    // The picks belong to the rows of the old filter, so they are dropped before the filter
    // changes.
    if (m_selection.active())
        exitSelectionMode();
    const int count = int(m_groups.size());
    HistoryDeviceSelection chosen;
    // An index outside the groups, such as -1, means all devices.
    if (index >= 0 && index < count)
        chosen = { index, count, m_groups.at(index).id, m_groups.at(index).name };
    else
        chosen = { -1, count, std::nullopt, std::nullopt };
    // Only the stored choice is set here, not m_selectedGroup. rebuild() takes the index from it,
    // and so still sees the old one in its first snapshot and can tell that it changed.
    historyDeviceSelection() = chosen;
    rebuild();
}

void RecentTabState::enterSelectionMode(const QString& id)
{
    updateSelection(m_selection.enter(id));
}

void RecentTabState::toggleEntrySelection(const QString& id)
{
    updateSelection(m_selection.toggle(id));
}

void RecentTabState::addToSelection(const QString& id)
{
    m_selection.add(id);
    updateSelection(false);
}

void RecentTabState::exitSelectionMode()
{
    if (!m_selection.active() && m_selection.ids().isEmpty())
        return;
    updateSelection(m_selection.exit());
}

void RecentTabState::selectAllEntries()
{
    // Only rows that pass the device filter are picked.
    m_selection.selectAll(visibleIds());
    updateSelection(false);
}

void RecentTabState::invertEntrySelection()
{
    updateSelection(m_selection.invert(visibleIds()));
}

void RecentTabState::deleteEntry(const QString& id)
{
    // The id is captured by value because the removal may still run after the caller's string is
    // gone.
    launch(m_services.container->read(recentFilesProvider)
               .removeHistoryWhere([id](const RecentFileEntry& entry) { return entry.id == id; }),
        QStringLiteral("Deleting a history entry"));
}

void RecentTabState::showDetails(const QString& id)
{
    // An id that has no row any more is ignored. The coroutine takes the entry by value, so it
    // does not depend on the row pointer while it waits.
    if (const RecentEntryRow* row = m_entries.rowOf(id))
        launch(showRecentEntryDetails(row->entry), QStringLiteral("Showing a history entry"));
}

void RecentTabState::openLocation(const QString& id)
{
    if (const RecentEntryRow* row = m_entries.rowOf(id))
        launch(openRecentEntryLocation(row->entry), QStringLiteral("Opening a history entry's folder"));
}

void RecentTabState::deleteSelected()
{
    launch(deleteSelectedHistory(), QStringLiteral("Deleting the selected history"));
}

void RecentTabState::cancelUpload(const QString& sessionId)
{
    launch(cancelIncomingUpload(sessionId), QStringLiteral("Cancelling an incoming upload"));
}

void RecentTabState::launch(QCoro::Task<void> task, const QString& action)
{
    // Failures are logged under the action's name, with the snack bar at hand for the user.
    launchAction(this, std::move(task), { kLog, action, m_snackBar });
}

QCoro::Task<void> RecentTabState::deleteSelectedHistory()
{
    // Copied before the question is asked, so picks that change while the dialog is open do not
    // alter what is deleted.
    const QSet<QString> ids = m_selection.ids();
    if (ids.isEmpty() || !m_navigator)
        co_return;
    const QPointer<RecentTabState> self(this);
    ProviderContainer& container = *m_services.container;
    auto asking = showConfirmDialog(*m_navigator, currentTranslations()->browser().confirmDeleteSelected(),
        currentTranslations()->common().cannotBeUndone());
    const std::optional<bool> answer = co_await asking;
    // Both a refusal and a dialog closed without an answer end here and leave the selection as it
    // was.
    if (!self || answer != true)
        co_return;
    try {
        auto removing
            = container.read(recentFilesProvider).removeHistoryWhere([ids](const RecentFileEntry& entry) {
                  return ids.contains(entry.id);
              });
        co_await removing;
    } catch (const std::exception&) {
        reportActionFailure(
            { kLog, QStringLiteral("Deleting the selected history"), self ? self->m_snackBar : nullptr },
            std::current_exception());
        co_return;
    }
    // The removal was waited for, so the tab may have gone in the meantime; the members below may
    // be used only after this check.
    if (!self)
        co_return;
    if (m_snackBar) {
        m_snackBar->showSuccessSnackBar(ids.size() == 1
                ? currentTranslations()->browser().deletedPermanently()
                : currentTranslations()->browser().deletedPermanentlyCount(int(ids.size())));
    }
    // Reached only after a successful removal; after a failure the picks stay, so the user can try
    // again.
    exitSelectionMode();
}

QCoro::Task<void> RecentTabState::showRecentEntryDetails(RecentFileEntry entry)
{
    if (!m_navigator)
        co_return;
    const QPointer<RecentTabState> self(this);
    auto showing = showRecentEntryDetailsSheet(*m_navigator, entry, peerNameOf(entry));
    const bool openFolder = co_await showing;
    if (!self || !openFolder)
        co_return;
    // The same path as openLocation(), with the entry kept in this coroutine, so it works even if
    // the row left the list while the sheet was open.
    auto opening = openRecentEntryLocation(entry);
    co_await opening;
}

QCoro::Task<void> RecentTabState::openRecentEntryLocation(RecentFileEntry entry)
{
    const QPointer<RecentTabState> self(this);
    // Taken before the first wait, so the message and the callbacks do not depend on members of a
    // tab that may be gone by then.
    const QPointer<SnackBarService> snackBar = m_snackBar;
    const Services services = m_services;
    const QString peerName = peerNameOf(entry);
    try {
        BrowseSession session;
        // What was sent out lies on the peer, so its folder is browsed there; incoming and local
        // entries are browsed on this device.
        if (entry.direction != RecentFileDirection::outgoing) {
            auto opening = services.openLocalSession();
            session = co_await opening;
        } else {
            // The device must be both paired and nearby. Asking pairedWith() first also guards the
            // dereference, as it returns null for an entry without a fingerprint.
            const std::optional<Device> nearby
                = pairedWith(entry.peerFingerprint) ? nearbyWith(*entry.peerFingerprint) : std::nullopt;
            if (!nearby) {
                if (snackBar)
                    snackBar->showErrorSnackBar(currentTranslations()->devices().isOffline(peerName));
                co_return;
            }
            auto connecting = services.connectDevice(*nearby);
            std::optional<BrowseSession> connected = co_await connecting;
            // No session and no exception ends the attempt without a message from here.
            if (!connected)
                co_return;
            session = std::move(*connected);
        }
        const bool hasRoot = std::any_of(session.roots.cbegin(), session.roots.cend(),
            [&entry](const FileRootDto& root) { return root.id == entry.rootId; });
        // Thrown to reach the handler below, so a vanished root gives the same message as a failed
        // connection.
        if (!hasRoot)
            throw std::runtime_error("The entry's shared folder is gone");
        if (!self)
            co_return;
        Q_EMIT openBrowse();
        // Checked again because a listener of openBrowse() may have destroyed the tab.
        // pushFileBrowser gets no default in the constructor, so it can be empty.
        if (!self || !services.pushFileBrowser)
            co_return;
        auto browsing
            = services.pushFileBrowser(std::move(session), entry.rootId, recentEntryParentFolder(entry));
        co_await browsing;
    } catch (const std::exception&) {
        if (self && snackBar)
            snackBar->showErrorSnackBar(currentTranslations()->errors().entryUnavailable());
    }
}

QCoro::Task<void> RecentTabState::cancelIncomingUpload(QString sessionId)
{
    ActiveUploadsNotifier& uploads = m_services.container->read(activeUploadsProvider);
    const auto found = uploads.state().constFind(sessionId);
    // An upload that has already ended leaves nothing to ask about.
    if (found == uploads.state().cend() || !m_navigator)
        co_return;
    const QPointer<RecentTabState> self(this);
    const auto cancel = m_services.cancelUpload;
    // The question is about this upload: once it has ended, however it ended, it is moot.
    const auto moot = std::make_shared<CancelToken>();
    // The token serves as the watch's context and is also handed to the dialog, so an upload that
    // ends can withdraw the question. The watcher captures a plain pointer and so does not keep
    // the token alive itself; this coroutine holds it while the dialog is open.
    uploads.watch(moot.get(), [moot = moot.get(), sessionId](const QMap<QString, ActiveUpload>& state) {
        if (!state.contains(sessionId))
            moot->cancel(QStringLiteral("Upload ended"));
    });
    // The sender's name is read now, before the wait, because the iterator need not survive
    // changes to the uploads.
    auto asking = showConfirmDialog(*m_navigator,
        currentTranslations()->transfers().confirmCancelUploadFrom(senderName(*found)), QString(), moot);
    const std::optional<bool> answer = co_await asking;
    // Only a clear yes goes on; a withdrawn or dismissed question cancels nothing.
    if (!self || answer != true)
        co_return;
    auto canceling = cancel(sessionId);
    co_await canceling;
}

} // namespace wendaro
