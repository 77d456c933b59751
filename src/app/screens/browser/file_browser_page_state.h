#pragma once

#include "core/files/browse_session.h"
#include "core/files/cancel_token.h"
#include "core/providers/provider_container.h"
#include "screens/browser/browser_failure.h"
#include "screens/browser/browser_location.h"
#include "screens/browser/browser_navigation.h"
#include "screens/browser/browser_selection.h"
#include "screens/browser/browser_sort.h"
#include "screens/browser/entry_viewport.h"
#include "screens/browser/file_browser_page_actions.h"
#include "screens/common/app_navigator.h"
#include "screens/common/figure_pacer.h"
#include "screens/common/snack_bar_service.h"

#include <memory>
#include <optional>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

class DownloadManager;
class FileBrowserEntryModel;

// What a file browser is opened on: the prepared session, and where to start.
struct FileBrowserPage {
    BrowseSession session;
    std::optional<QString> initialRootId;
    QString initialRelativePath;
};

// The file browser over one source: its way down as a stack of levels, the listing of the
// top level where only the latest request is ever applied, its loading, error and empty
// states, and how it closes. It owns the page's downloads for its whole life. It wires the
// levels, the entry model (which sorts and filters the listing) and the selection to what
// the views bind: sort, filter, selection, keyboard and the bars that hide on scroll. The
// views only lay it out.
class FileBrowserPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through openFileBrowserPage")
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
    Q_PROPERTY(bool isLocal READ isLocal CONSTANT)
    Q_PROPERTY(QStringList levelTitles READ levelTitles NOTIFY locationChanged)
    Q_PROPERTY(bool atRootsLevel READ atRootsLevel NOTIFY locationChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY listingChanged)
    Q_PROPERTY(QString openingEntryKey READ openingEntryKey NOTIFY listingChanged)
    Q_PROPERTY(Body body READ body NOTIFY listingChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY listingChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY listingChanged)
    Q_PROPERTY(QString truncatedNotice READ truncatedNotice NOTIFY listingChanged)
    Q_PROPERTY(bool canWrite READ canWrite NOTIFY listingChanged)
    Q_PROPERTY(bool writeActionsEnabled READ writeActionsEnabled NOTIFY listingChanged)
    Q_PROPERTY(bool closing READ closing NOTIFY closingChanged)
    Q_PROPERTY(wendaro::FileBrowserEntryModel* entries READ entryModel CONSTANT)
    Q_PROPERTY(int visibleCount READ visibleCount NOTIFY listingChanged)
    Q_PROPERTY(bool gridView READ gridView NOTIFY gridViewChanged)
    Q_PROPERTY(int sortField READ sortFieldIndex NOTIFY sortChanged)
    Q_PROPERTY(bool sortAscending READ sortAscending NOTIFY sortChanged)
    Q_PROPERTY(QStringList sortLabels READ sortLabels NOTIFY sortChanged)
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterChanged)
    Q_PROPERTY(bool filterVisible READ filterVisible NOTIFY filterChanged)
    Q_PROPERTY(QString filterHint READ filterHint NOTIFY listingChanged)
    Q_PROPERTY(bool selectionMode READ selectionMode NOTIFY selectionChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(QString focusedKey READ focusedKey NOTIFY selectionChanged)
    Q_PROPERTY(bool barsVisible READ barsVisible NOTIFY barsChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY layoutChanged)
    Q_PROPERTY(double viewportWidth READ viewportWidth WRITE setViewportWidth NOTIFY layoutChanged)
    Q_PROPERTY(double viewportHeight READ viewportHeight WRITE setViewportHeight NOTIFY layoutChanged)
    Q_PROPERTY(int gridColumns READ gridColumns NOTIFY layoutChanged)
    Q_PROPERTY(double tileSide READ tileSide NOTIFY layoutChanged)
    Q_PROPERTY(wendaro::FileBrowserActions* actions READ actions CONSTANT)
    Q_PROPERTY(wendaro::BrowserFileDrag* fileDrag READ fileDrag CONSTANT)
    Q_PROPERTY(QObject* dropRegion READ dropRegionObject CONSTANT)
public:
    // What the body shows, in the order it is chosen.
    enum class Body { Loading, Error, Entries, Empty };
    Q_ENUM(Body)

    // The filter's pause before a change of its text takes effect.
    static constexpr int kFilterDebounceMs = 100;

    FileBrowserPageState(ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar,
        FileBrowserPage page, QObject* parent = nullptr);
    ~FileBrowserPageState() override;

    // The page
    const BrowseSession& session() const { return m_page.session; }
    const std::shared_ptr<FileSource>& source() const { return m_page.session.source; }
    QString displayName() const;
    bool isLocal() const;
    DownloadManager& downloads() { return *m_downloads; }
    const DownloadManager& downloads() const { return *m_downloads; }
    AppNavigator& navigator() { return *m_navigator; }
    SnackBarService* snackBar() const { return m_snackBar; }
    // Alive, not disposed, and its route (once it has one) still open.
    bool isMounted() const;
    // The page's route closed, however: nothing is applied any more and the downloads end.
    void dispose();

    // What the user does with entries: open, menu, rename, delete, upload, drag out.
    FileBrowserActions* actions() const { return m_actions->actions(); }
    BrowserFileDrag* fileDrag() const { return m_actions->fileDrag(); }
    QObject* dropRegionObject() const { return &m_actions->dropRegion(); }
    FileBrowserPageActions& pageActions() { return *m_actions; }

    // Navigation and listing
    const QList<BrowserLocation>& navigationStack() const { return m_levels.levels(); }
    const BrowserLocation& currentLocation() const { return m_levels.current(); }
    QStringList levelTitles() const;
    bool atRootsLevel() const { return currentLocation().isRootsLevel(); }
    const QList<FileRootDto>& roots() const { return m_roots; }
    bool canWrite() const { return m_canWrite; }
    bool deletesUseTrash() const { return m_deletesUseTrash; }
    // Inside a root, with the right to write.
    bool writeActionsEnabled() const { return m_canWrite && !atRootsLevel(); }
    bool loading() const { return m_loading; }
    QString openingEntryKey() const { return m_openingEntryKey.value_or(QString()); }
    bool isOpeningFolder() const { return m_openingEntryKey.has_value(); }
    const std::optional<BrowserFailure>& listingError() const { return m_listingError; }
    int listingRequestId() const { return m_listingRequestId; }
    Body body() const;
    QString errorText() const;
    QString emptyText() const;
    QString truncatedNotice() const;
    bool closing() const { return m_closing; }
    bool allowPop() const { return m_allowPop; }

    // Lists the current level again; the latest request wins.
    QCoro::Task<void> loadDirectory();
    Q_INVOKABLE void reload();
    // Lists a folder and puts it on top once its answer came.
    QCoro::Task<void> enterFolder(FileRootDto root, QString relativePath, QString title, QString key);
    Q_INVOKABLE bool navigateBack();
    Q_INVOKABLE void jumpToLevel(int index);
    // The system back action, the browser-back key and Backspace: leave selection mode, then
    // close the filter, then go up a level, then ask to close.
    Q_INVOKABLE void handleBackRequest();
    QCoro::Task<void> requestCloseBrowser();
    Q_INVOKABLE void requestClose();
    void closeBrowser();
    // The host refused a write: its rights changed since the session was opened. Until a
    // roots listing says otherwise, nothing is offered that writes.
    void dropWriteRight();
    // What an action changed in a folder, on every level of the stack that shows it.
    void replaceEntryAt(const std::optional<QString>& rootId, const QString& relativePath, const QString& key,
        const FileEntryDto& entry);
    void appendEntryAt(
        const std::optional<QString>& rootId, const QString& relativePath, const FileEntryDto& entry);
    void removeEntriesAt(
        const std::optional<QString>& rootId, const QString& relativePath, const QSet<QString>& keys);
    // Throws std::invalid_argument for an id that is not among the roots.
    FileRootDto findBrowserRoot(const QString& rootId) const;
    QString errorMessageFor(const BrowserFailure& failure) const;
    // The error snack bar for the failure being handled (call it inside a catch block).
    void showErrorMessage(const std::exception_ptr& error);
    void showErrorMessage(const BrowserFailure& failure);
    // Runs a started action of the page to its end: a failure is logged, and shown while the
    // page is.
    void launch(QCoro::Task<void> task, const QString& action);

    // Entries, in the order and under the filter the user chose
    FileBrowserEntryModel* entryModel() const { return m_entryModel; }
    const QList<FileEntryDto>& visibleEntries();
    int visibleCount();
    QList<FileEntryDto> selectedEntries();
    std::optional<FileEntryDto> visibleEntry(const QString& key);
    Q_INVOKABLE int indexOfKey(const QString& key);

    // A tap on a row or tile, or Enter on the focused entry: toggles the selection in
    // selection mode, opens a folder, else hands the file to fileActivated.
    Q_INVOKABLE void openEntry(const QString& key);
    // A long press on a row or tile.
    Q_INVOKABLE void longPressEntry(const QString& key);
    // The cancel button of a file's download, or of a folder's.
    Q_INVOKABLE void cancelEntryDownload(const QString& key);

    // Sort
    BrowserSortField sortField() const;
    int sortFieldIndex() const { return int(sortField()); }
    bool sortAscending() const;
    // The sort menu: the field's index in the menu's order. Choosing the field in use again
    // turns the direction round.
    Q_INVOKABLE void chooseSort(int field);
    // The sort menu's labels in its order; the field in use carries the direction's arrow.
    QStringList sortLabels() const;
    void setSort(BrowserSortField field, bool ascending);

    // Filter
    const QString& filterText() const { return m_filterText; }
    void setFilterText(const QString& text);
    bool filterVisible() const { return m_filterVisible; }
    QString filterHint() const;
    Q_INVOKABLE void openFilter(const QString& firstCharacter = {});
    Q_INVOKABLE void closeFilter();
    void resetFilter();
    // The text the visible list is filtered by: what was typed, once the pause has passed.
    const QString& appliedFilterText() const { return m_appliedFilterText; }

    // Selection
    bool selectionMode() const { return m_selection.active(); }
    int selectedCount();
    const QSet<QString>& selectedKeys() const { return m_selection.keys(); }
    bool isSelected(const QString& key) const { return m_selection.contains(key); }
    QString focusedKey() const { return m_focusedKey.value_or(QString()); }
    const std::optional<QString>& anchorKey() const { return m_selection.anchor(); }
    Q_INVOKABLE void toggleEntrySelection(const QString& key);
    Q_INVOKABLE void enterSelectionMode(const QString& key = {});
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE void selectAllVisible();
    Q_INVOKABLE void invertSelection();
    Q_INVOKABLE bool selectAllEnabled();

    // Keyboard (desktops). Answers whether the key was taken. `pageHasFocus`: the page's own
    // focus handle has the keyboard, not the filter field.
    Q_INVOKABLE bool handleKey(
        int key, int modifiers, const QString& text, bool autoRepeat, bool pageHasFocus);
    Q_INVOKABLE void clearFocusedEntry();

    // Layout the views report
    bool gridView() const;
    Q_INVOKABLE void setGridView(bool grid);
    bool rightToLeft() const { return m_rightToLeft; }
    void setRightToLeft(bool rightToLeft);
    double viewportWidth() const { return m_viewportWidth; }
    void setViewportWidth(double width);
    double viewportHeight() const { return m_viewportHeight; }
    void setViewportHeight(double height);
    int gridColumns() const;
    // The side of the grid's square cells.
    double tileSide() const;

    // Bars that hide while scrolling down
    bool barsVisible() const { return m_barsVisible; }
    // Every scroll update of the entry list itself.
    Q_INVOKABLE void reportListScroll(double offset, double minExtent, double maxExtent);
    Q_INVOKABLE void showBars();
    // "Back to top": shows the bars and scrolls the list to its very top in half a second,
    // where the bars stay shown. A pending reveal gives way to it.
    Q_INVOKABLE void backToTop();
    // Scrolls the entry to a quarter of the view from its top, in an animation whose length
    // follows the distance; showing the bars afterwards unless told not to. A newer reveal
    // or an Escape ends an older one.
    Q_INVOKABLE void revealEntry(const QString& key, bool showBars = true);
    const std::optional<QString>& revealKey() const { return m_revealKey; }
    // The list or the grid that is shown, for the reveal to scroll (none while neither is).
    Q_INVOKABLE void setEntryView(QQuickItem* view);
    void setEntryViewport(std::unique_ptr<EntryViewport> viewport);
    // The length of the scroll to an entry over that distance.
    static int revealDurationMs(double distance, double viewportHeight);
    double listOffset() const { return m_listOffset; }

Q_SIGNALS:
    void locationChanged();
    void listingChanged();
    void closingChanged();
    void gridViewChanged();
    void sortChanged();
    void filterChanged();
    void selectionChanged();
    void barsChanged();
    void layoutChanged();
    // A file was opened (tap, Enter) outside selection mode; the actions take it from here.
    void fileActivated(const QString& key);
    // The bottom bar's New-folder and Add-files buttons; the actions take them.
    void createFolderRequested();
    void addFilesRequested();
    // The menu button of an entry was pressed; `anchor` is the button.
    void entryMenuRequested(const QString& key, QObject* anchor);
    // The views move the list to an offset after a level change.
    void listOffsetRequested(double offset);
    void breadcrumbEndRequested();
    // The filter field should take the keyboard, or give it back to the page.
    void filterFocusRequested();
    void pageFocusRequested();

private:
    void setLoading(bool loading);
    bool isLatest(int requestId) const { return requestId == m_listingRequestId; }
    // A new request number and token; the previous token is canceled.
    CancelTokenPtr startRequest();
    void replaceLevel(int index, BrowserLocation level);
    // After an edit of the levels that changed one of them.
    void levelsEdited(bool changed);
    void levelChanged();
    void leaveLevelsAbove(int index);
    void endSelectionMode();
    // Selection mode hides the bars; the rows show what is selected.
    void selectionEdited();
    void refreshVisible();
    void setBarsVisible(bool visible);
    QCoro::Task<void> runReveal(QString key);
    QCoro::Task<void> runBackToTop();
    double estimatedOffset(int index, const EntryViewport& viewport);
    void moveFocusBy(int delta, bool extend);
    void moveFocusTo(int index, bool extend);
    int pageSize() const;
    void applyFilterText();
    // What the visible rows show of their downloads, their moving figures aside.
    QByteArray downloadLook() const;
    void downloadsChanged();

    QPointer<AppNavigator> m_navigator;
    QPointer<SnackBarService> m_snackBar;
    ProviderContainer& m_container;
    FileBrowserPage m_page;
    std::shared_ptr<DownloadManager> m_downloads;
    FileBrowserEntryModel* m_entryModel = nullptr;
    // A download's progress reaches the rows a few times a second, any other change of it at once.
    FigurePacer m_downloadPacer;
    QByteArray m_shownDownloadLook;

    BrowserNavigation m_levels;
    QList<FileRootDto> m_roots;
    bool m_canWrite = false;
    bool m_deletesUseTrash = false;
    bool m_loading = false;
    std::optional<QString> m_openingEntryKey;
    std::optional<BrowserFailure> m_listingError;
    int m_listingRequestId = 0;
    CancelTokenPtr m_listingCancelToken;
    bool m_allowPop = false;
    bool m_closing = false;
    bool m_disposed = false;

    QString m_filterText;
    QString m_appliedFilterText;
    bool m_filterVisible = false;
    QTimer m_filterDebounce;
    // The entries of the level whose listing the entry model shows.
    int m_shownGeneration = -1;

    BrowserSelection m_selection;
    std::optional<QString> m_focusedKey;

    bool m_barsVisible = true;
    double m_lastScrollOffset = 0;
    double m_listOffset = 0;
    std::optional<QString> m_revealKey;
    bool m_revealShowsBars = true;
    std::unique_ptr<EntryViewport> m_viewport;

    bool m_rightToLeft = false;
    double m_viewportWidth = 0;
    double m_viewportHeight = 0;

    // Last, so that the actions go before the page's state they read.
    std::unique_ptr<FileBrowserPageActions> m_actions;
};

} // namespace wendaro
