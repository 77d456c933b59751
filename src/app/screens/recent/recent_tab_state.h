#pragma once

#include "core/enums/home_tab.h"
#include "core/files/browse_session.h"
#include "core/providers/provider_container.h"
#include "core/records/device.h"
#include "core/records/favorite_device.h"
#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"
#include "screens/recent/recent_device_groups.h"
#include "screens/recent/recent_entries_model.h"
#include "screens/recent/recent_selection.h"
#include "screens/uploads/transfer_progress_card.h"

#include <functional>
#include <optional>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace wendaro {

// The Recent tab: the history and the uploads paired devices are sending here, filtered by
// a bar of device chips. The chosen chip is kept for the whole process
// (historyDeviceSelection), so the home shell's clear-history button and the next tab built
// read the same filter. Rows are opened at their folder, shown in detail, or removed; a
// selection mode removes several at once.
class RecentTabState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home shell")
    Q_PROPERTY(wendaro::RecentEntriesModel* entries READ entries CONSTANT)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY chipsChanged)
    Q_PROPERTY(QList<QObject*> uploads READ uploads NOTIFY uploadsChanged)
    Q_PROPERTY(int selectedGroupIndex READ selectedGroupIndex NOTIFY changed)
    Q_PROPERTY(bool showAllChip READ showAllChip NOTIFY changed)
    Q_PROPERTY(QString allChipLabel READ allChipLabel NOTIFY changed)
    Q_PROPERTY(bool showEmpty READ showEmpty NOTIFY changed)
    Q_PROPERTY(bool selectionMode READ selectionMode NOTIFY selectionModeChanged)
    Q_PROPERTY(bool canStartSelection READ canStartSelection NOTIFY selectionChanged)
    Q_PROPERTY(int shownSelectedCount READ shownSelectedCount NOTIFY selectionChanged)
    Q_PROPERTY(int shownTotalCount READ shownTotalCount NOTIFY selectionChanged)
public:
    // Pushes the file browser over the session at that root and folder, and completes once
    // it was closed.
    using PushFileBrowser
        = std::function<QCoro::Task<void>(BrowseSession session, QString rootId, QString folder)>;

    struct Services {
        ProviderContainer* container = nullptr;
        AppNavigator* navigator = nullptr;
        SnackBarService* snackBar = nullptr;
        PushFileBrowser pushFileBrowser;
        // Ends an incoming upload; empty: through the running server.
        std::function<QCoro::Task<bool>(QString sessionId)> cancelUpload;
        // This computer's shared roots; empty: a new local file source.
        std::function<QCoro::Task<BrowseSession>()> openLocalSession;
        // A paired device's shared roots, none when it could not be had (it tells the user
        // itself); empty: the pinned client's connection.
        std::function<QCoro::Task<std::optional<BrowseSession>>(Device device)> connectDevice;
    };

    explicit RecentTabState(Services services, QObject* parent = nullptr);
    ~RecentTabState() override;

    RecentEntriesModel* entries() { return &m_entries; }
    const QVariantList& chips() const { return m_chips; }
    QList<QObject*> uploads() const;
    const QList<RecentDeviceGroup>& groups() const { return m_groups; }
    int selectedGroupIndex() const { return m_selectedGroup; }
    // Without groups the chip invites to start; with one, that chip stands alone.
    bool showAllChip() const { return m_groups.size() != 1; }
    QString allChipLabel() const;
    bool showEmpty() const { return m_entries.count() == 0 && m_uploadCards.isEmpty(); }
    bool selectionMode() const { return m_selection.active(); }
    bool canStartSelection() const { return !m_selection.active() && m_entries.count() > 0; }
    int shownSelectedCount() const { return m_shownSelected; }
    int shownTotalCount() const { return m_shownTotal; }
    const QSet<QString>& selectedIds() const { return m_selection.ids(); }
    QStringList visibleIds() const;

    Q_INVOKABLE void selectHistoryDevice(int index);
    Q_INVOKABLE void enterSelectionMode(const QString& id = {});
    Q_INVOKABLE void toggleEntrySelection(const QString& id);
    Q_INVOKABLE void addToSelection(const QString& id);
    Q_INVOKABLE void exitSelectionMode();
    Q_INVOKABLE void selectAllEntries();
    Q_INVOKABLE void invertEntrySelection();
    Q_INVOKABLE void deleteSelected();
    // The row menu's delete: at once, without a question.
    Q_INVOKABLE void deleteEntry(const QString& id);
    Q_INVOKABLE void showDetails(const QString& id);
    Q_INVOKABLE void openLocation(const QString& id);
    Q_INVOKABLE void cancelUpload(const QString& sessionId);
    // Repaints the remaining times of the incoming uploads.
    Q_INVOKABLE void refreshUploads();

    QCoro::Task<void> deleteSelectedHistory();
    QCoro::Task<void> showRecentEntryDetails(RecentFileEntry entry);
    QCoro::Task<void> openRecentEntryLocation(RecentFileEntry entry);
    QCoro::Task<void> cancelIncomingUpload(QString sessionId);

    // The name a row gives the device of the entry.
    QString peerNameOf(const RecentFileEntry& entry) const;

Q_SIGNALS:
    // Each only when what it tells of changed, so that a progress report of an incoming
    // upload repaints its card and leaves the bar and the rows alone.
    void changed();
    void chipsChanged();
    void uploadsChanged();
    void selectionChanged();
    // Only when the mode turns on or off.
    void selectionModeChanged(bool active);
    // The tab wants the Browse tab in front (it opens a file browser from there).
    void openBrowse();
    // The kept device filter was written: the index of the group (-1 for none), its name
    // and its fingerprint (empty for this computer's own activity).
    void deviceFilterChanged(int index, const QString& name, const QString& fingerprint);

private:
    void launch(QCoro::Task<void> task, const QString& action);
    void rebuild();
    void writeSelection(const HistoryDeviceSelection& selection);
    void updateSelection(bool modeChanged);
    void updateShownCounts();
    // Whether the cards shown are other ones than before (the kept ones are updated).
    bool rebuildUploadCards(const QList<ActiveUpload>& uploads);
    QVariantList chipsOf() const;
    const FavoriteDevice* pairedWith(const std::optional<QString>& fingerprint) const;
    std::optional<Device> nearbyWith(const QString& fingerprint) const;
    QString senderName(const ActiveUpload& upload) const;

    Services m_services;
    QPointer<AppNavigator> m_navigator;
    QPointer<SnackBarService> m_snackBar;
    RecentSelection m_selection;
    RecentEntriesModel m_entries;
    QList<RecentDeviceGroup> m_groups;
    QVariantList m_chips;
    QList<TransferProgressCardState*> m_uploadCards;
    QStringList m_uploadSessions;
    int m_selectedGroup = -1;
    int m_shownSelected = 0;
    int m_shownTotal = 0;
    bool m_exitQueued = false;
    // The filter last told to the home shell: index, name and fingerprint.
    QVariantList m_toldFilter;
    HomeTab m_lastTab = HomeTab::browse;
};

} // namespace wendaro
