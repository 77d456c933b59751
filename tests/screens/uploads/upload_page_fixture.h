/*
 * Lets a test drive an upload page step by step without a desktop or a network. open() starts the
 * page's flow as a coroutine and returns the page's state, nextDialog() hands out the dialogs in
 * the order they opened, and result is filled when the flow ends. Whatever would wait on a person
 * or a host waits on a Gate instead, which the test releases with cancel(). holdUploads() must be
 * called before the uploads it is to hold begin.
 */
#pragma once

// An upload page opened through a navigator over the in-memory upload target, with the
// dialogs it opens collected so a test can answer them, a desktop file dialog that answers
// on demand and a keep-awake whose holds can be read.

#include "core/persistence/store_test_support.h"
#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"
#include "screens/uploads/upload_page_opener.h"
#include "screens/uploads/upload_page_state.h"
#include "support/test_env.h"
#include "transfers/uploads/fake_upload_source.h"

#include <memory>
#include <QPointer>
#include <QSet>

namespace wendaro::testing {

// The shared number is a flag, not a count: two calls of inhibit still leave 1. It is shared so
// that the test can read it after the inhibitor itself has been moved into KeepAwake.
class CountingInhibitor : public IdleInhibitor {
public:
    explicit CountingInhibitor(std::shared_ptr<int> held)
        : m_held(std::move(held))
    {
    }
    void inhibit() override { *m_held = 1; }
    void release() override { *m_held = 0; }

private:
    std::shared_ptr<int> m_held;
};

// Answers once the test hands it the paths.
class ScriptedFilesPicker : public LocalFilesPicker {
public:
    QCoro::Task<QList<PickedFilePtr>> pickLocalFiles() override
    {
        ++opened;
        // Each call waits on a gate of its own. The local copy keeps that gate alive through the
        // wait even if another call replaces the member.
        gate = std::make_shared<Gate>();
        const std::shared_ptr<Gate> waiting = gate;
        co_await qCoro(waiting.get(), &CancelToken::canceled);
        QList<PickedFilePtr> picked;
        for (const QString& path : answer)
            picked.append(std::make_shared<LocalPickedFile>(path));
        co_return picked;
    }
    // The picker must already be open, as the gate is made by pickLocalFiles. The paths are stored
    // before the gate is released because the waiting coroutine reads them as soon as it resumes.
    // An empty list answers with no files.
    void answerWith(QStringList paths)
    {
        answer = std::move(paths);
        gate->cancel();
    }

    int opened = 0;
    QStringList answer;
    std::shared_ptr<Gate> gate;
};

struct UploadPageFixture {
    // With a view's navigator and snack bar the page is also drawn.
    explicit UploadPageFixture(AppNavigator* shownBy = nullptr, SnackBarService* shownIn = nullptr)
        : navigator(shownBy ? *shownBy : m_ownNavigator)
        , snackBar(shownIn ? *shownIn : m_ownSnackBar)
    {
        // The page's own route is left out by its view name, so the list holds only what opens
        // besides it.
        QObject::connect(&navigator, &AppNavigator::routeOpened, &navigator, [this](AppRoute* route) {
            if (route->view() != QLatin1String("UploadPage"))
                dialogs.append(route);
        });
    }

    // The page's flows and held uploads refer to this fixture: they end before it goes.
    ~UploadPageFixture()
    {
        // Held uploads are released first so that they can finish, then the routes are dismissed
        // so that the page's flow can end. The wait for its result is made only if open() was
        // called, since otherwise none would come.
        if (uploadGate)
            uploadGate->cancel();
        navigator.dismissAll();
        if (opened)
            spinUntil([this] { return result.has_value(); }, std::chrono::seconds(5));
        QCoreApplication::processEvents();
    }

    // Opens the page on `sizes` files named file0.bin, file1.bin, ...
    UploadPageState* open(QList<qint64> sizes, QString targetPath = QStringLiteral("docs/2024"))
    {
        QList<UploadSourceFilePtr> sources;
        for (int i = 0; i < sizes.size(); ++i) {
            // The files are kept in the fixture as well, where a held upload later looks up its
            // size. Sizes 10 and 20 make file0.bin of 10 bytes and file1.bin of 20.
            files.append(std::make_shared<MemoryUploadFile>(QStringLiteral("file%1.bin").arg(i), sizes[i]));
            sources.append(files.last());
        }
        FileRootDto root;
        root.id = QStringLiteral("root");
        root.name = QStringLiteral("Documents");
        UploadQueueTarget target { source, root, std::move(targetPath), true, {} };
        UploadPageServices services;
        services.navigator = &navigator;
        services.snackBar = &snackBar;
        services.settings = settings;
        services.keepAwake = keepAwake;
        services.picker = picker;
        services.thisDeviceType = DeviceType::linux;
        services.nowMs = [this] { return nowMs; };
        // The fixture is passed as a parameter because the lambda is gone long before the flow
        // ends, while the coroutine's frame keeps its parameters.
        [](QCoro::Task<QList<FileEntryDto>> opening, UploadPageFixture* self) -> QCoro::Task<void> {
            self->result = co_await opening;
        }(openUploadPage(services, target, sources), this);
        opened = true;
        // Relies on the page's route being on top already: a QCoro task runs at once up to its
        // first suspension, without waiting for the event loop.
        page = qobject_cast<UploadPageState*>(navigator.top()->state());
        return page.data();
    }

    // The first dialog opened since the last call that is still open, after it opened.
    AppRoute* nextDialog()
    {
        // A dialog leaves the list when it is looked at, so none is handed out twice. Those that
        // have closed or been deleted meanwhile are passed over: if the first of two is gone, the
        // second is returned. Null when the wait runs out or none is still shown.
        spinUntil([this] { return !dialogs.isEmpty(); });
        while (!dialogs.isEmpty()) {
            QPointer<AppRoute> route = dialogs.takeFirst();
            if (route && route->shown())
                return route;
        }
        return nullptr;
    }

    // Null also when the dialog's state is of another type; that dialog has then been taken off
    // the list all the same.
    template <class State> State* nextDialogState()
    {
        AppRoute* route = nextDialog();
        return route ? qobject_cast<State*>(route->state()) : nullptr;
    }

    // Every content upload but those of `passing` waits until the gate opens or its own
    // token is cancelled.
    void holdUploads()
    {
        uploadGate = std::make_shared<Gate>();
        // The coroutine reaches the fixture through this lambda's capture, so the lambda must stay
        // alive while an upload waits.
        source->behaviour = [this](const QString& fileId, UploadProgressCallback progress,
                                CancelTokenPtr cancel) -> QCoro::Task<FileEntryDto> {
            // A gate or token that is already cancelled is not waited for, because its signal has
            // gone out and would not come again.
            if (!passing.contains(fileId) && !uploadGate->isCanceled() && !cancel->isCanceled()) {
                // A coroutine can await one signal only, so a third gate joins the two and is
                // released by whichever fires first.
                auto either = std::make_shared<Gate>();
                QObject::connect(
                    uploadGate.get(), &CancelToken::canceled, either.get(), [either] { either->cancel(); });
                QObject::connect(
                    cancel.get(), &CancelToken::canceled, either.get(), [either] { either->cancel(); });
                co_await qCoro(either.get(), &CancelToken::canceled);
            }
            // The upload's own token is looked at after the wait, so a cancelled upload fails even
            // if the common gate has opened too.
            if (cancel->isCanceled())
                throw RemoteApiException(QStringLiteral("network-error"), QStringLiteral("Canceled"),
                    JsonValue::object(), PeerFailure::canceled);
            // Progress comes in one step: a 10-byte file reports 10 of 10. An id that is not among
            // the files counts as size 0.
            qint64 size = 0;
            for (const auto& file : files)
                if (file->id() == fileId)
                    size = file->size();
            if (progress)
                progress(size, size);
            co_return FileEntryDto(QStringLiteral("root"), QStringLiteral("docs/2024/") + fileId, fileId,
                FileEntryKind::file, QStringLiteral("bin"), size);
        };
    }

    // Looks at the first route in the list, not at the top one as open() does; false once no route
    // is left.
    bool routeShown() const { return !navigator.routes().isEmpty() && navigator.routes().first()->shown(); }

    // These two stand idle when the caller passes a navigator and a snack bar of its own.
    AppNavigator m_ownNavigator;
    SnackBarService m_ownSnackBar;
    AppNavigator& navigator;
    SnackBarService& snackBar;
    // Members are initialised in this order and later ones use earlier ones: settings needs
    // persistence, and keepAwake needs inhibited.
    std::shared_ptr<FakeUploadSource> source = std::make_shared<FakeUploadSource>();
    std::shared_ptr<PersistenceService> persistence = std::make_shared<PersistenceService>(freshStore());
    std::shared_ptr<SettingsNotifier> settings = std::make_shared<SettingsNotifier>(persistence);
    std::shared_ptr<int> inhibited = std::make_shared<int>(0);
    std::shared_ptr<KeepAwake> keepAwake
        = std::make_shared<KeepAwake>(std::make_unique<CountingInhibitor>(inhibited));
    std::shared_ptr<ScriptedFilesPicker> picker = std::make_shared<ScriptedFilesPicker>();
    std::shared_ptr<Gate> uploadGate;
    // Ids of the files whose uploads go straight through while the others are held.
    QSet<QString> passing;
    QList<std::shared_ptr<MemoryUploadFile>> files;
    QList<QPointer<AppRoute>> dialogs;
    std::optional<QList<FileEntryDto>> result;
    QPointer<UploadPageState> page;
    bool opened = false;
    // Read again at each call of the page's clock, so a test moves time on by assigning to it.
    qint64 nowMs = 1'000'000;
};

} // namespace wendaro::testing
