#pragma once

#include "core/async/completion_signal.h"
#include "screens/browser/file_browser_actions_host.h"
#include "screens/common/app_navigator.h"
#include "screens/common/confirm_dialog.h"
#include "screens/common/text_prompt_dialog.h"
#include "transfers/downloads/fake_download_source.h"

#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <QStringList>

namespace wendaro::testing {

// One write request the fake source received.
struct SourceCall {
    QString op; // "rename", "delete" or "create"
    QString path;
    QString argument; // the new name or the folder's name
    std::optional<QString> token;
};

// The download fake, with write operations that answer from a script (one failure or
// success per call, in order) and that wait while `gate` is set, and a record of every
// content request's cancel token.
class FakeActionsSource : public FakeDownloadSource {
public:
    QList<SourceCall> calls;
    // Used up from the front, one per write call of whatever kind. Once the queue is empty, calls
    // succeed.
    std::deque<std::exception_ptr> failures; // null: the call succeeds
    // While set, a write stops here after it has been recorded, so a test can wait for `calls` to
    // grow, change the page, and then complete the gate to let the answers arrive late.
    std::optional<CompletionSignal> gate;
    QList<CancelTokenPtr> contentTokens;

    QCoro::Task<FileContentStream> readContent(
        FileRootDto root, FileEntryDto file, FileContentPurpose purpose, CancelTokenPtr cancel) override
    {
        // Recorded before the base class is asked, so the token is kept even when the read fails.
        contentTokens.append(cancel);
        auto read = FakeDownloadSource::readContent(root, file, purpose, cancel);
        co_return co_await read;
    }

    QCoro::Task<FileEntryDto> rename(FileRootDto, FileEntryDto entry, QString newName) override
    {
        // A QCoro task starts running as soon as it is created, so the call is already in `calls`
        // here, before the await below can suspend.
        auto answer = answerCall({ QStringLiteral("rename"), entry.relativePath, newName, std::nullopt });
        co_await answer;
        // Takes everything before the last slash: "docs/a.txt" gives "docs", and renaming to
        // "c.txt" gives "docs/c.txt". A top-level "a.txt" gives an empty parent, so the new name
        // alone is the path and gets no leading slash.
        const QString parent = entry.relativePath.section(QLatin1Char('/'), 0, -2);
        FileEntryDto renamed = entry;
        renamed.name = newName;
        renamed.relativePath = parent.isEmpty() ? newName : parent + QLatin1Char('/') + newName;
        co_return renamed;
    }

    QCoro::Task<DeleteEntryResponseDto> deleteItem(
        FileRootDto, FileEntryDto entry, std::optional<QString> token) override
    {
        auto answer = answerCall({ QStringLiteral("delete"), entry.relativePath, QString(), token });
        co_await answer;
        // A request that carries a token is answered as a permanent delete, one without as a move
        // to the trash.
        co_return DeleteEntryResponseDto { entry.relativePath, token ? "permanent" : "trash" };
    }

    QCoro::Task<FileEntryDto> createFolderIn(FileRootDto root, QString parentPath, QString name) override
    {
        auto answer = answerCall({ QStringLiteral("create"), parentPath, name, std::nullopt });
        co_await answer;
        // "docs" and "Trips" give "docs/Trips"; an empty parent gives just "Trips".
        const QString path = parentPath.isEmpty() ? name : parentPath + QLatin1Char('/') + name;
        co_return FileEntryDto(root.id, path, name, FileEntryKind::directory, QString());
    }

    // One line per recorded write, with "-" for a missing token, as in "delete docs/a.txt -".
    // Renames and new folders are listed too.
    QStringList tokens() const
    {
        QStringList seen;
        for (const SourceCall& call : calls)
            seen.append(call.op + QLatin1Char(' ') + call.path + QLatin1Char(' ')
                + call.token.value_or(QStringLiteral("-")));
        return seen;
    }

private:
    // The failure is taken from the queue before the gate is awaited. Overlapping calls therefore
    // get their outcomes in the order they were made, whatever order they resume in.
    QCoro::Task<void> answerCall(SourceCall call)
    {
        calls.append(call);
        std::exception_ptr failure;
        if (!failures.empty()) {
            failure = failures.front();
            failures.pop_front();
        }
        if (gate) {
            // Waits on a copy, so resetting or replacing `gate` in the meantime does not destroy
            // the object being awaited. Copies share their state: completing `gate` also wakes
            // this one.
            const CompletionSignal wait = *gate;
            co_await wait;
        }
        // Thrown after the wait, so a scripted failure can arrive when the page has already moved
        // on.
        if (failure)
            std::rethrow_exception(failure);
    }
};

// The page as the actions see it, with a record of what they changed.
class FakeBrowserHost : public FileBrowserActionsHost {
public:
    bool mounted = true;
    bool closing = false;
    BrowserPlace place;
    QList<FileRootDto> rootList;
    bool writable = true;
    bool useTrash = true;
    bool singleClick = false;
    bool selecting = false;
    QList<FileEntryDto> selected;
    QList<FileEntryDto> entries;
    std::optional<QString> opening;

    QStringList entered;
    int loads = 0;
    QStringList revealed;
    // Filled only by removals for the folder shown; `editedAt` below records edits for other
    // folders as well.
    QSet<QString> removed;
    QList<BrowserPlace> editedAt;

    bool isMounted() const override { return mounted; }
    bool isClosing() const override { return closing; }
    BrowserPlace currentPlace() const override { return place; }
    QList<FileRootDto> roots() const override { return rootList; }
    bool canWrite() const override { return writable; }
    // A refused write takes the right away for good, so later canWrite() calls return false until
    // the test sets it again.
    void writeRefused() override { writable = false; }
    bool deletesUseTrash() const override { return useTrash; }
    bool openFilesWithSingleClick() const override { return singleClick; }
    bool selectionMode() const override { return selecting; }
    // Compares by entry key and not by the whole entry, so a newer version of a selected file
    // still deselects it. The return right after removeAt also ends the loop before its index goes
    // stale.
    void toggleSelection(const FileEntryDto& entry) override
    {
        for (qsizetype i = 0; i < selected.size(); ++i) {
            if (entryKey(selected[i]) == entryKey(entry)) {
                selected.removeAt(i);
                return;
            }
        }
        selected.append(entry);
    }
    // Returns the selection as set, without checking it against `entries`; a test has to keep the
    // two consistent.
    QList<FileEntryDto> selectedVisibleEntries() const override { return selected; }
    std::optional<FileEntryDto> findShownEntry(const QString& key) const override
    {
        for (const FileEntryDto& entry : entries)
            if (entryKey(entry) == key)
                return entry;
        return std::nullopt;
    }
    std::optional<QString> openingEntryKey() const override { return opening; }
    void enterFolder(
        const FileRootDto& root, const QString& relativePath, const QString& title, const QString&) override
    {
        entered.append(root.id + QLatin1Char(':') + relativePath + QLatin1Char(':') + title);
    }
    // Only counts the request. The entries stay as they are, so a test sees the effect of the
    // edits themselves and not of a fresh listing.
    QCoro::Task<void> loadDirectory() override
    {
        ++loads;
        co_return;
    }
    // `entries` is the folder at `place`; changes for another folder are only recorded.
    void replaceEntry(const BrowserPlace& at, const QString& key, const FileEntryDto& entry) override
    {
        editedAt.append(at);
        if (at != place)
            return;
        // Matches by the key from before the edit, since a renamed entry arrives with a new path
        // and so a new key. It is replaced in place and keeps its position in the list.
        for (FileEntryDto& shown : entries)
            if (entryKey(shown) == key)
                shown = entry;
    }
    void appendEntry(const BrowserPlace& at, const FileEntryDto& entry) override
    {
        editedAt.append(at);
        if (at == place)
            entries.append(entry);
    }
    void removeEntries(const BrowserPlace& at, const QSet<QString>& keys) override
    {
        editedAt.append(at);
        if (at != place)
            return;
        removed.unite(keys);
        // Deleted entries leave the selection as well, so whatever is still selected after a bulk
        // delete is what could not be deleted.
        entries.removeIf([&keys](const FileEntryDto& entry) { return keys.contains(entryKey(entry)); });
        selected.removeIf([&keys](const FileEntryDto& entry) { return keys.contains(entryKey(entry)); });
    }
    void revealEntry(const QString& key, bool) override { revealed.append(key); }
};

// Answers the navigator's dialogs from a script, in order, and records what they asked.
// An empty script dismisses.
class ScriptedDialogs : public QObject {
public:
    // Must be built before the first dialog opens, because it reacts to the navigator's signal.
    // Passing `this` as context ends the connection when this object is destroyed.
    explicit ScriptedDialogs(AppNavigator& navigator)
    {
        connect(&navigator, &AppNavigator::routeOpened, this, [this](AppRoute* route) { answer(route); });
    }

    // "yes", "no", "dismiss", "hold" (left open) or, for a text prompt, the text.
    std::deque<QString> answers;
    QStringList asked; // "title | message" or "title | hint | text | start-end"
    // Routes left open by "hold", for the test to finish itself; they are not owned here.
    QList<AppRoute*> held;

private:
    void answer(AppRoute* route)
    {
        // The answer leaves the queue before it is used, so a dialog opened as a result of this
        // one gets the next answer and not the same one again.
        const QString next = answers.empty() ? QStringLiteral("dismiss") : answers.front();
        if (!answers.empty())
            answers.pop_front();
        if (auto* confirm = qobject_cast<ConfirmDialogState*>(route->state())) {
            asked.append(confirm->title() + QStringLiteral(" | ") + confirm->message());
            // Any text other than these three words dismisses a confirm dialog, so a name meant
            // for a prompt but placed out of order counts as a dismissal.
            if (next == QLatin1String("hold"))
                held.append(route);
            else if (next == QLatin1String("yes") || next == QLatin1String("no"))
                confirm->answer(next == QLatin1String("yes"));
            else
                route->dismiss();
        } else if (auto* prompt = qobject_cast<TextPromptDialogState*>(route->state())) {
            asked.append(prompt->title() + QStringLiteral(" | ") + prompt->hint() + QStringLiteral(" | ")
                + prompt->text() + QStringLiteral(" | ") + QString::number(prompt->selectionStart())
                + QLatin1Char('-') + QString::number(prompt->selectionEnd()));
            if (next == QLatin1String("hold")) {
                held.append(route);
            } else if (next == QLatin1String("dismiss")) {
                prompt->cancel();
            } else {
                // Everything except "hold" and "dismiss" is typed in, including "yes" and an empty
                // string, which is submitted as an empty name.
                prompt->setText(next);
                prompt->submit();
            }
        } else {
            // Other kinds of route are closed without being recorded in `asked`, though they still
            // use up an answer.
            route->dismiss();
        }
    }
};

} // namespace wendaro::testing
