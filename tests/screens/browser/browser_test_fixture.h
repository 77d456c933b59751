/*
 * Opens a browser page for a test over a fake source or a given session, with settings and
 * navigation that belong to the test. The constructor prepares the container, open() wraps the
 * fake source in a session, and openSession() starts the page's coroutine and returns the page
 * state. That coroutine later sets the flag behind pageClosed().
 */
#pragma once

#include "core/files/entry_key.h"
#include "core/persistence/persistence_service.h"
#include "core/platform/keep_awake.h"
#include "core/settings/settings_notifier.h"
#include "screens/browser/fake_browse_source.h"
#include "screens/browser/file_browser_entry_model.h"
#include "screens/browser/file_browser_opener.h"
#include "screens/browser/file_browser_page_state.h"
#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"
#include "support/await_task.h"

#include <QPointer>
#include <QUuid>

namespace wendaro::testing {

// Does nothing, so that a test leaves the computer's idle handling alone.
class QuietInhibitor : public IdleInhibitor {
public:
    void inhibit() override { }
    void release() override { }
};

// Without a name the id serves as one: root("docs") is shown as "docs".
inline FileRootDto root(const QString& id, const QString& name = {})
{
    return FileRootDto { id, name.isEmpty() ? id : name, std::nullopt };
}

inline FileListDto listing(QList<FileEntryDto> entries, bool truncated = false)
{
    return FileListDto { std::move(entries), truncated };
}

// A browser page opened through the navigator over a fake source, with its settings in a
// fresh preferences file.
struct BrowserFixture {
    // A navigator or snack bar passed in is only referenced and must outlive the fixture; with
    // null its own is used.
    explicit BrowserFixture(
        bool local = false, AppNavigator* shownBy = nullptr, SnackBarService* bar = nullptr)
        : navigator(shownBy ? *shownBy : ownNavigator)
        , snackBar(bar ? *bar : ownSnackBar)
        , source(std::make_shared<FakeBrowseSource>(local))
    {
        // A new UUID for each fixture keeps one test's settings out of the next.
        const QString path = testRoot() + QStringLiteral("/browser-")
            + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".json");
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride> {
            persistenceProvider.overrideWithValue(
                std::make_shared<PersistenceService>(PreferencesStore::open(path))),
            keepAwakeProvider.overrideWithValue(
                std::make_shared<KeepAwake>(std::make_unique<QuietInhibitor>())) });
    }

    SettingsNotifier& settings() { return container->read(settingsProvider); }

    // Opens the page over the fake source and lets its first turn of the event loop pass.
    FileBrowserPageState& open(QList<FileRootDto> roots, std::optional<QString> initialRoot = std::nullopt,
        QString initialPath = {}, bool canWrite = true)
    {
        return openSession(BrowseSession { source, std::move(roots), canWrite, true }, std::move(initialRoot),
            std::move(initialPath));
    }

    FileBrowserPageState& openSession(
        BrowseSession session, std::optional<QString> initialRoot = std::nullopt, QString initialPath = {})
    {
        // A new flag for each opening, so an earlier page that ends late cannot mark this one
        // closed.
        closedTask = std::make_shared<bool>(false);
        // Everything is passed as a parameter, because those are copied into the coroutine, while
        // captures would die with this temporary lambda at its first suspension.
        [](BrowserFixture* self, BrowseSession opened, std::optional<QString> rootId, QString path,
            std::shared_ptr<bool> closed) -> QCoro::Task<void> {
            auto browsing = openFileBrowserPage(*self->container, self->navigator, self->snackBar,
                std::move(opened), std::move(rootId), std::move(path),
                [self](FileBrowserPageState& state) { self->page = &state; });
            co_await browsing;
            *closed = true;
        }(this, std::move(session), std::move(initialRoot), std::move(initialPath), closedTask);
        QCoreApplication::processEvents();
        // The callback must have set page by now, or this dereferences null.
        return *page;
    }

    bool pageClosed() const { return *closedTask; }
    bool waitUntilClosed()
    {
        return spinUntil([this] { return pageClosed(); });
    }
    // Lets the coroutines the last answers resumed run.
    static void settle()
    {
        // A resumed coroutine can queue further work, so one pass may not be enough.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    std::unique_ptr<ProviderContainer> container;
    AppNavigator ownNavigator;
    SnackBarService ownSnackBar;
    AppNavigator& navigator;
    SnackBarService& snackBar;
    std::shared_ptr<FakeBrowseSource> source;
    // Becomes null by itself when the page state is deleted.
    QPointer<FileBrowserPageState> page;
    std::shared_ptr<bool> closedTask = std::make_shared<bool>(false);
};

// Keeps the order and any duplicates.
inline QStringList namesOf(const QList<FileEntryDto>& entries)
{
    QStringList names;
    for (const FileEntryDto& entry : entries)
        names.append(entry.name);
    return names;
}

} // namespace wendaro::testing
