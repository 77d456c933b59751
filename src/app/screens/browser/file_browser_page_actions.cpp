/*
 * Ties the page state to the entry actions, the file drag and the drop region. Page signals start
 * actions, and the actions read and edit the page only through a host adapter, so an upload or a
 * rename comes back as an edit at a given place. The upload opener and the file picker sit in
 * shared slots, which lets them be replaced after the actions have been built. The host is created
 * before the actions and the drag, because both are given a reference to it.
 */
#include "screens/browser/file_browser_page_actions.h"

#include "core/settings/settings_notifier.h"
#include "screens/browser/browser_file_actions_page.h"
#include "screens/browser/file_browser_page_state.h"
#include "screens/common/action_launcher.h"
#include "screens/common/platform_tests.h"
#include "screens/uploads/file_dialog_picker.h"
#include "transfers/uploads/picked_upload_file.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

#include <QPointer>
#include <QQmlEngine>

namespace wendaro {

// The page as its actions see it. What is to be scrolled to and is not shown yet waits for
// the listing that follows every change.
class FileBrowserPageActions::PageHost : public FileBrowserActionsHost {
public:
    PageHost(FileBrowserPageState& page, ProviderContainer& container)
        : m_page(page)
        , m_container(container)
    {
    }

    bool isMounted() const override { return m_page.isMounted(); }
    bool isClosing() const override { return m_page.closing(); }
    BrowserPlace currentPlace() const override
    {
        const BrowserLocation& location = m_page.currentLocation();
        return BrowserPlace { location.rootId, location.relativePath };
    }
    QList<FileRootDto> roots() const override { return m_page.roots(); }
    bool canWrite() const override { return m_page.canWrite(); }
    void writeRefused() override { m_page.dropWriteRight(); }
    bool deletesUseTrash() const override { return m_page.deletesUseTrash(); }
    bool openFilesWithSingleClick() const override
    {
        return m_container.read(settingsProvider).state().openFilesWithSingleClick;
    }
    bool selectionMode() const override { return m_page.selectionMode(); }
    void toggleSelection(const FileEntryDto& entry) override { m_page.toggleEntrySelection(entryKey(entry)); }
    QList<FileEntryDto> selectedVisibleEntries() const override { return m_page.selectedEntries(); }
    std::optional<FileEntryDto> findShownEntry(const QString& key) const override
    {
        return m_page.visibleEntry(key);
    }
    // The page's flag decides, not the key: with no folder opening the answer is nullopt.
    std::optional<QString> openingEntryKey() const override
    {
        return m_page.isOpeningFolder() ? std::optional<QString>(m_page.openingEntryKey()) : std::nullopt;
    }
    void enterFolder(const FileRootDto& root, const QString& relativePath, const QString& title,
        const QString& key) override
    {
        // Started and not awaited, so this returns before the folder has opened; failures are left
        // to the page's launch.
        m_page.launch(m_page.enterFolder(root, relativePath, title, key), QStringLiteral("Opening a folder"));
    }
    QCoro::Task<void> loadDirectory() override
    {
        // The page can be destroyed while the listing loads. Its pointer is tested first after the
        // await, so neither the page nor the pending key is touched once it is gone.
        const QPointer<FileBrowserPageState> page(&m_page);
        auto load = m_page.loadDirectory();
        co_await load;
        if (page && m_pendingReveal && m_page.visibleEntry(*m_pendingReveal)) {
            m_page.revealEntry(*m_pendingReveal, true);
        }
        // Cleared even when the entry was not in the listing, so that a later, unrelated load does
        // not scroll to it.
        if (page) {
            m_pendingReveal.reset();
        }
    }
    void replaceEntry(const BrowserPlace& place, const QString& key, const FileEntryDto& entry) override
    {
        m_page.replaceEntryAt(place.rootId, place.relativePath, key, entry);
    }
    void appendEntry(const BrowserPlace& place, const FileEntryDto& entry) override
    {
        m_page.appendEntryAt(place.rootId, place.relativePath, entry);
    }
    void removeEntries(const BrowserPlace& place, const QSet<QString>& keys) override
    {
        m_page.removeEntriesAt(place.rootId, place.relativePath, keys);
        // A removed entry must not stay selected. The test matters because toggling a key that is
        // not selected would select it; toggling may also end the selection mode.
        for (const QString& key : keys) {
            if (m_page.isSelected(key)) {
                m_page.toggleEntrySelection(key);
            }
        }
    }
    void revealEntry(const QString& key, bool showBars) override
    {
        if (m_page.visibleEntry(key)) {
            m_page.revealEntry(key, showBars);
        } else {
            // There is one slot: a second reveal before the next load replaces the first.
            m_pendingReveal = key;
        }
    }

private:
    // Plain references, so the page and the container have to outlive every call made through the
    // host.
    FileBrowserPageState& m_page;
    ProviderContainer& m_container;
    // Key set by revealEntry when the entry is not visible, and used up by the next loadDirectory.
    std::optional<QString> m_pendingReveal;
};

// The picker is a pointer to a pointer: the outer one is the slot shared with the pick function
// below, the inner one the picker in use, which setLocalFilesPicker swaps.
FileBrowserPageActions::FileBrowserPageActions(FileBrowserPageState& page, ProviderContainer& container)
    : m_host(std::make_unique<PageHost>(page, container))
    , m_uploadPageOpener(std::make_shared<UploadPageOpener>())
    , m_picker(std::make_shared<std::shared_ptr<LocalFilesPicker>>(
          std::make_shared<FileDialogPicker>(page.navigator())))
{
    FileBrowserActionsDeps deps;
    deps.source = page.source();
    deps.downloads = &page.downloads();
    deps.fileActions = std::make_shared<DownloadedFileActions>(
        page.source(), page.downloads(), page.roots(), std::make_shared<BrowserFileActionsPage>(page));
    deps.navigator = &page.navigator();
    deps.snackBar = page.snackBar();
    // Captures the slot and not the opener itself, so an opener set after construction is used by
    // the next upload.
    deps.openUploadPage
        = [opener = m_uploadPageOpener](UploadPageRequest request) -> QCoro::Task<QList<FileEntryDto>> {
        if (!*opener) {
            // With no page to take them over, the files are released here one after another, each
            // finished before the next starts.
            for (const UploadSourceFilePtr& item : request.items) {
                auto release = item->release();
                co_await release;
            }
            co_return QList<FileEntryDto>();
        }
        auto open = (*opener)(std::move(request));
        co_return co_await open;
    };
    // A lambda's captures live in the lambda, not in the coroutine's frame. The picker is
    // therefore copied to a local, and after the first await only locals are used.
    deps.pickLocalFiles = [picker = m_picker]() -> QCoro::Task<QList<UploadSourceFilePtr>> {
        // The page may replace its picker while one is open: this pick keeps the one it asked.
        const std::shared_ptr<LocalFilesPicker> asked = *picker;
        if (!asked) {
            co_return QList<UploadSourceFilePtr>();
        }
        auto picking = asked->pickLocalFiles();
        const QList<PickedFilePtr> picked = co_await picking;
        // An empty pick ends here, before any upload files are made.
        if (picked.isEmpty()) {
            co_return QList<UploadSourceFilePtr>();
        }
        auto making = makePickedUploadFiles(picked);
        co_return co_await making;
    };
    m_actions = std::make_unique<FileBrowserActions>(std::move(deps), *m_host);

    BrowserFileDragDeps dragDeps;
    dragDeps.source = page.source();
    dragDeps.downloads = &page.downloads();
    // Only a local page gets a holder for its files; for other pages the function stays empty.
    if (page.isLocal()) {
        dragDeps.holdLocalFile = sharedRootsDragFileHolder(container);
    }
    m_fileDrag = std::make_unique<BrowserFileDrag>(std::move(dragDeps), *m_host);
    // The unique_ptrs own these objects. Without this call the QML engine may take ownership of a
    // parentless object returned to it from an invokable method, and its garbage collector could
    // delete it a second time.
    QQmlEngine::setObjectOwnership(m_actions.get(), QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(m_fileDrag.get(), QQmlEngine::CppOwnership);

    FileBrowserActions* actions = m_actions.get();
    QObject::connect(
        &page, &FileBrowserPageState::fileActivated, actions, &FileBrowserActions::openEntryByKey);
    QObject::connect(
        &page, &FileBrowserPageState::createFolderRequested, actions, &FileBrowserActions::createFolderHere);
    QObject::connect(&page, &FileBrowserPageState::addFilesRequested, actions, &FileBrowserActions::addFiles);
    // Location, listing and selection all feed what the actions report, so each change is passed
    // on as the same notification.
    QObject::connect(&page, &FileBrowserPageState::locationChanged, actions, &FileBrowserActions::changed);
    QObject::connect(&page, &FileBrowserPageState::listingChanged, actions, &FileBrowserActions::changed);
    QObject::connect(&page, &FileBrowserPageState::selectionChanged, actions, &FileBrowserActions::changed);

    m_dropRegion = makeFileDropRegion();
    QQmlEngine::setObjectOwnership(m_dropRegion.get(), QQmlEngine::CppOwnership);
    m_dropRegion->setOverlayText(currentTranslations()->browser().addFilesToUpload());
    // The region is shared and may outlive the actions, so its drop handler holds them weakly.
    const QPointer<FileBrowserActions> uploads(actions);
    m_dropRegion->setOnDrop([uploads](QList<UploadSourceFilePtr> files) {
        if (uploads) {
            // Into the folder shown now; one the user has left meanwhile takes nothing.
            uploads->launch(
                uploads->uploadFilesHere(std::move(files)), QStringLiteral("Uploading dropped files"));
            return;
        }
        // With the actions gone nobody would take the files, so each is released in a task without
        // an owner.
        for (const UploadSourceFilePtr& file : files) {
            launchAction(nullptr, file->release(),
                { Logger("FileBrowserPage"), QStringLiteral("Releasing a dropped file"), nullptr });
        }
    });
    FileDropRegion* region = m_dropRegion.get();
    // Drops are accepted only on desktops, with the write actions enabled and the page not
    // closing. Asking the close question turns them off, and answering no turns them on again
    // through closingChanged.
    const auto refreshDrop = [region, shownPage = QPointer<FileBrowserPageState>(&page)] {
        if (shownPage) {
            region->setEnabled(isDesktop() && shownPage->writeActionsEnabled() && !shownPage->closing());
        }
    };
    QObject::connect(&page, &FileBrowserPageState::locationChanged, region, refreshDrop);
    QObject::connect(&page, &FileBrowserPageState::listingChanged, region, refreshDrop);
    QObject::connect(&page, &FileBrowserPageState::closingChanged, region, refreshDrop);
    // The signals report only later changes, so the first state is set by hand.
    refreshDrop();
}

FileBrowserPageActions::~FileBrowserPageActions()
{
    // Releasing our pointer may not destroy a shared region, so it is shut down explicitly, while
    // the other members still exist.
    m_dropRegion->dispose();
}

// Writes into the shared slot, so the function already handed to the actions sees the new opener.
void FileBrowserPageActions::setUploadPageOpener(UploadPageOpener opener)
{
    *m_uploadPageOpener = std::move(opener);
}

// Takes effect from the next pick; a null picker makes Add files return no files.
void FileBrowserPageActions::setLocalFilesPicker(std::shared_ptr<LocalFilesPicker> picker)
{
    *m_picker = std::move(picker);
}

} // namespace wendaro
