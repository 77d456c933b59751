#pragma once

#include "core/files/browse_session.h"
#include "core/providers/provider_container.h"
#include "screens/browse/browse_cards_model.h"
#include "screens/common/snack_bar_service.h"
#include "screens/home/paired_device_opener.h"

#include <functional>
#include <map>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace wendaro {

// The Browse tab: the computers discovery sees, paired or not, and this computer when it can
// share folders; what the filters hide waits in a section at the end. A tap pairs with a
// computer, or opens the file browser on its shared folders.
class BrowseTabState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home shell")
    Q_PROPERTY(wendaro::BrowseCardsModel* visibleCards READ visibleCards CONSTANT)
    Q_PROPERTY(wendaro::BrowseCardsModel* hiddenCards READ hiddenCards CONSTANT)
    Q_PROPERTY(bool scanning READ scanning NOTIFY changed)
    // A scan started by pulling the list down runs: its indicator stays until it is done.
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(bool showPlaceholder READ showPlaceholder NOTIFY changed)
    // Whether the placeholder comes and goes with an animation: only while cards were listed
    // before this change and still are; otherwise at once.
    Q_PROPERTY(bool placeholderAnimates READ placeholderAnimates NOTIFY changed)
    Q_PROPERTY(bool showMore READ showMore NOTIFY changed)
    Q_PROPERTY(bool canHost READ canHost CONSTANT)
    Q_PROPERTY(QVariantList filterTypes READ filterTypes CONSTANT)
    Q_PROPERTY(QString helpUrl READ helpUrl CONSTANT)
public:
    using PushFileBrowser = PairedDeviceOpener::PushFileBrowser;
    // Pushes the shared-folders page and completes once it was closed.
    using PushSharedFolders = std::function<QCoro::Task<void>()>;

    BrowseTabState(ProviderContainer& container, SnackBarService& snackBar, PushFileBrowser pushFileBrowser,
        PushSharedFolders pushSharedFolders, QObject* parent = nullptr);

    BrowseCardsModel* visibleCards() { return &m_visible; }
    BrowseCardsModel* hiddenCards() { return &m_hidden; }
    bool scanning() const;
    // While nothing is listed or a scan runs.
    bool showPlaceholder() const { return m_visibleCount == 0 || scanning(); }
    bool placeholderAnimates() const { return m_visibleCount > 0 && m_lastVisibleCount > 0; }
    bool showMore() const { return m_showMore; }
    bool canHost() const { return m_canHost; }
    // The types the filter menu offers, as DeviceType indexes.
    QVariantList filterTypes() const;
    // The online guide; empty when this build names none.
    const QString& helpUrl() const { return m_helpUrl; }
    // Another guide and way to open it than the build's and the system's link handler.
    void setHelpLink(QString url, std::function<void(const QString&)> openUrl);
    // What a pull-to-refresh runs and waits for; by default the discovery's forced smart scan.
    void setRefreshScan(std::function<QCoro::Task<void>()> scan) { m_refreshScan = std::move(scan); }
    bool isBusy(const QString& key) const;

    Q_INVOKABLE bool isTypeHidden(int type) const;
    // Flips the type in the filter at once and stores that one flip: the types flipped before,
    // here or elsewhere, keep what they were given.
    Q_INVOKABLE void toggleHiddenType(int type);
    Q_INVOKABLE void toggleShowMore();
    Q_INVOKABLE void rescan();
    // Pull-to-refresh: the same scan, waited for; a pull while one runs starts no other.
    Q_INVOKABLE void refresh();
    bool refreshing() const { return m_refreshing; }
    Q_INVOKABLE void open(const QString& key);
    // "Need help?": the guide in the system's default handler.
    Q_INVOKABLE void openHelp();

    QCoro::Task<void> openEntry(BrowseEntry entry);
    QCoro::Task<void> openThisDevice();

Q_SIGNALS:
    void changed();

private:
    void launch(QCoro::Task<void> task, const QString& action);
    QCoro::Task<void> refreshScan();
    void setRefreshing(bool refreshing);
    QCoro::Task<void> storeHiddenTypeFlip(DeviceType type);
    // The stored hidden types with the person's flips not stored yet.
    void refreshHiddenTypes();
    void rebuild();
    void refreshBusy();
    const BrowseEntry* entryOf(const QString& key) const;

    ProviderContainer& m_container;
    PushFileBrowser m_pushFileBrowser;
    PushSharedFolders m_pushSharedFolders;
    PairedDeviceOpener m_opener;
    QPointer<SnackBarService> m_snackBar;
    BrowseCardsModel m_visible;
    BrowseCardsModel m_hidden;
    bool m_canHost;
    bool m_showMore = false;
    bool m_thisDeviceBusy = false;
    bool m_refreshing = false;
    int m_visibleCount = 0;
    int m_lastVisibleCount = 0;
    QList<DeviceType> m_hiddenTypes;
    // Per type with flips still being stored: how many, and whether the last one hides it.
    struct PendingFlips {
        int count = 0;
        bool hidden = false;
    };
    std::map<DeviceType, PendingFlips> m_pendingFlips;
    QString m_helpUrl;
    std::function<void(const QString&)> m_openUrl;
    std::function<QCoro::Task<void>()> m_refreshScan;
};

} // namespace wendaro
