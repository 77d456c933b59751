/*
 * Checks the history of file activities from both ends: the list the notifier holds in memory and
 * the texts kept under the "history" key of a preferences store. Entries come in through the
 * notifier, through the record functions, or are written straight to the store to set up a
 * starting state. The notifier takes its list from the store when a container first reads it, so
 * direct writes must come before that read or be followed by a new container. Keeping the store
 * while replacing the container is also how a restart is played. The later tests add the clearing
 * dialog, driven by a scripted set of prompts.
 */
#include "core/persistence/persistence_service.h"
#include "core/persistence/store_test_support.h"
#include "core/settings/settings_notifier.h"
#include "support/await_task.h"
#include "transfers/history/history_clearing.h"
#include "transfers/history/recent_activity.h"
#include "transfers/history/recent_files_notifier.h"
#include "transfers/history/recent_files_storage.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QUuid>

namespace wendaro {
namespace {

using testing::failureOf;
using testing::freshStore;
using testing::runVoidTask;

// A fixed moment in UTC, so the serialized timestamp reads 2025-03-01T09:30:00.000Z whatever time
// zone the test machine is in.
const QDateTime kMorning(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);

// Two entries built here with the same path count as the same activity whatever their id and time,
// and so merge when one is added while the other is newest. Tests that need separate entries must
// give different paths.
RecentFileEntry download(const QString& id, const QString& path, const QDateTime& when = kMorning)
{
    RecentFileEntry entry;
    entry.id = id;
    entry.action = RecentFileAction::download;
    entry.direction = RecentFileDirection::outgoing;
    entry.timestamp = when;
    entry.peerAlias = QStringLiteral("Office");
    entry.peerDeviceType = DeviceType::mac;
    entry.rootId = QStringLiteral("r1");
    entry.rootDisplayName = QStringLiteral("Photos");
    entry.relativePath = path;
    // Takes the part after the last slash: "a/b.jpg" gives "b.jpg", and a path without a slash,
    // such as "k.txt", gives itself.
    entry.fileName = path.section(QLatin1Char('/'), -1);
    entry.peerFingerprint = QStringLiteral("ab12");
    entry.sizeBytes = 10;
    return entry;
}

// Keeps the order of the list, so comparing the result with a list of ids checks the order as well
// as the membership.
QStringList idsOf(const QList<RecentFileEntry>& entries)
{
    QStringList ids;
    for (const RecentFileEntry& entry : entries) {
        ids.append(entry.id);
    }
    return ids;
}

class RecentFiles : public ::testing::Test {
protected:
    // Must stay declared before container: members are initialised in declaration order, and
    // newContainer() reads this pointer.
    std::shared_ptr<PersistenceService> persistence = std::make_shared<PersistenceService>(freshStore());
    std::unique_ptr<ProviderContainer> container = newContainer();

    // Hands over the service that persistence points to at the time of the call. The new container
    // has no notifier yet, so the next history() loads the list from the store again.
    std::unique_ptr<ProviderContainer> newContainer()
    {
        return std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride> { persistenceProvider.overrideWithValue(persistence) });
    }
    // The notifier belongs to the current container, so a reference taken here must be fetched
    // again once container is replaced.
    RecentFilesNotifier& history() { return container->read(recentFilesProvider); }
    SettingsNotifier& settings() { return container->read(settingsProvider); }
    // Reads through the fixture's own service. The test of overlapping changes opens the file anew
    // instead, because it has to know what reached the disk.
    QList<RecentFileEntry> stored() const { return readHistory(*persistence); }

    // Writes the raw texts without going through the serializer, which is what lets a test store
    // broken entries or ones with unknown members.
    void storeTexts(const QStringList& texts)
    {
        runVoidTask(persistence->store().writeStringList(QStringLiteral("history"), texts));
    }
    // Stores old-0, old-1 and so on with paths f0.txt, f1.txt and so on. The entries share one
    // timestamp, so position alone tells their age: old-0 stands first and is the newest.
    void fill(int count)
    {
        QList<RecentFileEntry> entries;
        for (int i = 0; i < count; ++i) {
            entries.append(download(QStringLiteral("old-%1").arg(i), QStringLiteral("f%1.txt").arg(i)));
        }
        runVoidTask(writeHistory(*persistence, entries));
    }
    // Puts a directory where the preferences file belongs, so that the next write to that path
    // fails. A test that wants writes to work again has to remove the directory itself.
    void breakTheFile()
    {
        QFile::remove(persistence->store().filePath());
        QDir().mkpath(persistence->store().filePath());
    }
};

TEST_F(RecentFiles, TheStoredFormIsTheVersionedWrapperInFieldOrder)
{
    RecentFileEntry entry = download(QStringLiteral("e1"), QStringLiteral("a/b.jpg"));
    // The enumerator carries an underscore because delete is a C++ keyword; the stored text has to
    // be plain "delete".
    entry.action = RecentFileAction::delete_;
    // The whole text is compared, so a moved member or a null member that is left out fails the
    // test just as a wrong value does.
    EXPECT_EQ(serializeRecentEntry(entry),
        QStringLiteral(
            R"({"version":1,"entry":{"id":"e1","action":"delete","direction":"outgoing",)"
            R"("timestamp":"2025-03-01T09:30:00.000Z","count":1,"peerAlias":"Office","peerDeviceType":"mac",)"
            R"("rootId":"r1","rootDisplayName":"Photos","relativePath":"a/b.jpg","fileName":"b.jpg",)"
            R"("isFolder":false,"peerFingerprint":"ab12","mimeType":null,"sizeBytes":10,"localPath":null,)"
            R"("oldRelativePath":null}})"));
}

TEST_F(RecentFiles, ReadingKeepsWrappedAndBareEntriesAndSkipsTheRest)
{
    // An entry's JSON on its own, without the wrapper that carries the version.
    const QString bare
        = QString::fromUtf8(toJsonText(download(QStringLiteral("bare"), QStringLiteral("b.txt"))));
    const QString wrapped
        = serializeRecentEntry(download(QStringLiteral("wrapped"), QStringLiteral("a.txt")));
    // The quotes belong to the search text, so the action's value is what gets swapped, leaving
    // otherwise valid JSON with an action that cannot be mapped.
    QString unknownAction = bare;
    unknownAction.replace(QStringLiteral("\"download\""), QStringLiteral("\"print\""));
    // Seven texts, of which the first and third are readable. The others are no JSON, a wrapper of
    // version 2 around a valid entry, an unknown action, an array instead of an object, and an
    // object with nothing but an id.
    storeTexts({ wrapped, QStringLiteral("not json"), bare,
        QStringLiteral(R"({"version":2,"entry":)") + bare + QLatin1Char('}'), unknownAction,
        QStringLiteral("[]"), QStringLiteral(R"({"id":"x"})") });
    EXPECT_EQ(idsOf(history().state()), (QStringList { QStringLiteral("wrapped"), QStringLiteral("bare") }));
    EXPECT_EQ(persistence->store().readStringList(QStringLiteral("history"))->size(), 7)
        << "nothing is written back";
}

TEST_F(RecentFiles, WhatANewerVersionRecordedIsKeptUntilTheHistoryIsCleared)
{
    const QString known = serializeRecentEntry(download(QStringLiteral("known"), QStringLiteral("k.txt")));
    // An action this version does not know, and a known entry with a member it does not know.
    QString newerAction = serializeRecentEntry(download(QStringLiteral("printed"), QStringLiteral("p.txt")));
    newerAction.replace(QStringLiteral("\"download\""), QStringLiteral("\"print\""));
    QString newerMember = serializeRecentEntry(download(QStringLiteral("thumb"), QStringLiteral("t.jpg")));
    newerMember.replace(QStringLiteral("\"count\":1"), QStringLiteral("\"count\":1,\"thumbnail\":\"abc\""));
    storeTexts({ newerMember, newerAction, known });
    // The entry with an extra member is listed, while the one with the unknown action stays out of
    // the list although its text remains stored.
    EXPECT_EQ(idsOf(history().state()), (QStringList { "thumb", "known" }));
    const auto storedTexts = [this] {
        return persistence->store().readStringList(QStringLiteral("history")).value_or(QStringList());
    };

    ASSERT_FALSE(
        failureOf(history().addRecentEntry(download(QStringLiteral("new"), QStringLiteral("n.txt")))));
    // A write puts the listed entries first, in list order, and the texts that could not be read
    // after them. That is why newerAction, stored between the other two, is now last.
    EXPECT_EQ(storedTexts(),
        (QStringList { serializeRecentEntry(history().state()[0]), newerMember, known, newerAction }));
    // A merge into the entry with the unknown member keeps that member.
    ASSERT_FALSE(failureOf(history().removeHistoryWhere(
        [](const RecentFileEntry& entry) { return entry.id == QStringLiteral("new"); })));
    // Removing "new" made "thumb" the newest entry again, which is the one a new activity is
    // compared with. The path t.jpg matches it, so "again" adds to its count instead of becoming
    // an entry.
    ASSERT_FALSE(
        failureOf(history().addRecentEntry(download(QStringLiteral("again"), QStringLiteral("t.jpg")))));
    EXPECT_EQ(idsOf(history().state()), (QStringList { "thumb", "known" }));
    EXPECT_EQ(history().state()[0].count, 2);
    EXPECT_TRUE(storedTexts()[0].contains(QStringLiteral("\"thumbnail\":\"abc\"")));
    EXPECT_TRUE(storedTexts()[0].contains(QStringLiteral("\"count\":2")));
    EXPECT_EQ(storedTexts().last(), newerAction);

    ASSERT_FALSE(failureOf(history().clearHistoryAll()));
    // Clearing everything also drops the text that was never listed, unlike the addition, removal
    // and merge before it.
    EXPECT_EQ(storedTexts(), QStringList());
}

TEST_F(RecentFiles, TheNumbersOfAnEntrysUnknownMembersKeepTheirTextWhenTheEntryChanges)
{
    const QString numbers = QString::fromUtf8(testing::objectOfRewrittenNumbers());
    QString newer = serializeRecentEntry(download(QStringLiteral("thumb"), QStringLiteral("t.jpg")));
    newer.replace(QStringLiteral("\"count\":1"), QStringLiteral("\"count\":1,\"thumbnail\":") + numbers);
    storeTexts({ newer });
    // The merge forces the entry to be written again; without a change the stored text would prove
    // nothing about how the numbers are rewritten.
    ASSERT_FALSE(
        failureOf(history().addRecentEntry(download(QStringLiteral("again"), QStringLiteral("t.jpg")))));
    ASSERT_EQ(history().state().size(), 1);
    EXPECT_EQ(history().state()[0].count, 2);
    const QStringList texts
        = persistence->store().readStringList(QStringLiteral("history")).value_or(QStringList());
    ASSERT_EQ(texts.size(), 1);
    // The search text spans the new count and the unknown member behind it, so it checks the
    // digits of the numbers and also that the member kept its place after "count".
    EXPECT_TRUE(texts[0].contains(QStringLiteral("\"count\":2,\"thumbnail\":") + numbers))
        << texts[0].toStdString();
}

TEST_F(RecentFiles, AHistoryValueOfAnotherKindStartsEmptyWithAWarning)
{
    // A single string is stored where a list of strings is expected, so its content does not
    // matter, even though it looks like an empty JSON array.
    runVoidTask(persistence->store().writeString(QStringLiteral("history"), QStringLiteral("[]")));
    // Has to exist before the first history() call, because that call loads the value and gives
    // the warning.
    testing::CapturedLog log;
    EXPECT_TRUE(history().state().isEmpty());
    EXPECT_TRUE(log.text().contains(QStringLiteral("Using the default of preference history")))
        << log.text().toStdString();

    ASSERT_FALSE(
        failureOf(history().addRecentEntry(download(QStringLiteral("e1"), QStringLiteral("a.txt")))));
    // The addition replaced the value of the wrong kind with a proper list, which can now be read
    // back.
    EXPECT_EQ(idsOf(stored()), QStringList { QStringLiteral("e1") });
}

TEST_F(RecentFiles, ARepeatedActivityMergesIntoTheNewestEntry)
{
    runVoidTask(history().addRecentEntry(download(QStringLiteral("first"), QStringLiteral("a.txt"))));
    // Same path, action, root and peer as "first", but another id, a time 60 seconds later and
    // another alias, so the checks below show which side each member comes from.
    RecentFileEntry again = download(QStringLiteral("second"), QStringLiteral("a.txt"), kMorning.addSecs(60));
    again.peerAlias = QStringLiteral("Renamed");
    runVoidTask(history().addRecentEntry(again));
    ASSERT_EQ(history().state().size(), 1);
    const RecentFileEntry merged = history().state().first();
    // The existing entry keeps its id and alias, takes the later time and goes from count 1 to 2.
    EXPECT_EQ(merged.id, QStringLiteral("first"));
    EXPECT_EQ(merged.count, 2);
    EXPECT_EQ(merged.timestamp, kMorning.addSecs(60));
    EXPECT_EQ(merged.peerAlias, QStringLiteral("Office"));
    EXPECT_EQ(stored(), history().state());

    // Only the newest entry is considered: another file in between gives separate entries.
    runVoidTask(history().addRecentEntry(download(QStringLiteral("other"), QStringLiteral("b.txt"))));
    // "third" would match "first", but "other" is in front by now and has another path, so nothing
    // merges.
    runVoidTask(history().addRecentEntry(download(QStringLiteral("third"), QStringLiteral("a.txt"))));
    EXPECT_EQ(idsOf(history().state()),
        (QStringList { QStringLiteral("third"), QStringLiteral("other"), QStringLiteral("first") }));
}

TEST_F(RecentFiles, TheMergeTestComparesOnlyTheActivitysIdentity)
{
    const RecentFileEntry base = download(QStringLiteral("a"), QStringLiteral("x/a.txt"));
    // A local activity has no peer fingerprint; the last check needs such an entry, since base has
    // one.
    RecentFileEntry local = base;
    local.direction = RecentFileDirection::local;
    local.peerFingerprint.reset();
    // Each row alters a copy of base. The first row changes four members at once, which is enough
    // because it expects a match: if any of the four took part in the comparison, the row would
    // fail. The rows that expect no match change one member each, so a failure names the member
    // that was ignored.
    const struct {
        const char* change;
        RecentFileEntry entry;
        bool same;
    } cases[] = {
        { "other name, size, alias and old path",
            base.with(&RecentFileEntry::fileName, QStringLiteral("z"))
                .with(&RecentFileEntry::sizeBytes, std::optional<qint64>(99))
                .with(&RecentFileEntry::peerAlias, QStringLiteral("P"))
                .with(&RecentFileEntry::oldRelativePath, std::optional<QString>(QStringLiteral("o"))),
            true },
        { "action", base.with(&RecentFileEntry::action, RecentFileAction::save), false },
        { "direction", base.with(&RecentFileEntry::direction, RecentFileDirection::incoming), false },
        { "fingerprint",
            base.with(&RecentFileEntry::peerFingerprint, std::optional<QString>(QStringLiteral("cd"))),
            false },
        { "no fingerprint", base.with(&RecentFileEntry::peerFingerprint, std::optional<QString>()), false },
        { "root", base.with(&RecentFileEntry::rootId, QStringLiteral("r2")), false },
        { "folder flag", base.with(&RecentFileEntry::isFolder, true), false },
        { "path (a second rename)", base.with(&RecentFileEntry::relativePath, QStringLiteral("x/b.txt")),
            false },
    };
    for (const auto& item : cases) {
        EXPECT_EQ(isSameRecentActivity(base, item.entry), item.same) << item.change;
    }
    EXPECT_TRUE(isSameRecentActivity(local, local.with(&RecentFileEntry::id, QStringLiteral("b"))))
        << "two absent fingerprints are equal";
}

TEST_F(RecentFiles, AMergedSaveKeepsItsLocalPathUnlessTheNewOneHasOne)
{
    RecentFileEntry save = download(QStringLiteral("s"), QStringLiteral("a.txt"));
    save.action = RecentFileAction::save;
    save.localPath = QStringLiteral("/home/u/a.txt");
    runVoidTask(history().addRecentEntry(save));
    // The same save without a local path must not wipe the known one: the path is replaced when
    // the new entry brings one, as the /tmp path does next.
    runVoidTask(history().addRecentEntry(save.with(&RecentFileEntry::localPath, std::optional<QString>())));
    EXPECT_EQ(history().state().first().localPath, QStringLiteral("/home/u/a.txt"));
    runVoidTask(history().addRecentEntry(
        save.with(&RecentFileEntry::localPath, std::optional<QString>(QStringLiteral("/tmp/a.txt")))));
    EXPECT_EQ(history().state().first().localPath, QStringLiteral("/tmp/a.txt"));
    // Three additions and one entry with count 3: differing local paths do not keep saves from
    // merging.
    EXPECT_EQ(history().state().first().count, 3);
}

TEST_F(RecentFiles, TheDepthLimitsTheListWhenAnEntryIsAdded)
{
    // The starting entries are written past the notifier, so there may be more of them than the
    // depth allows. In the third row a depth of 3 counts as 10, and 15 stored entries plus the new
    // one make 16, which are cut to 10.
    const struct {
        qint64 depth;
        int storedBefore;
        bool merge;
        int after;
    } cases[] = {
        { 200, 200, false, 200 }, // the oldest goes
        { 200, 200, true, 200 }, // a merge keeps the count
        { 3, 15, false, 10 }, // clamped up to 10
        { 5000, 1005, false, 1000 }, // clamped down to 1000
        { 50, 20, false, 21 },
    };
    for (const auto& item : cases) {
        // Each case gets a store of its own, so neither entries nor the depth setting carry over.
        // The container has to be rebuilt after it, as the old one still holds the previous
        // service.
        persistence = std::make_shared<PersistenceService>(freshStore());
        container = newContainer();
        runVoidTask(settings().setHistoryDepth(item.depth));
        // Must run before the first history() call of the case, or the notifier would have loaded
        // an empty list.
        fill(item.storedBefore);
        // f0.txt is the path of old-0, the newest entry, so this addition merges; new.txt matches
        // nothing.
        const QString path = item.merge ? QStringLiteral("f0.txt") : QStringLiteral("new.txt");
        runVoidTask(history().addRecentEntry(download(QStringLiteral("new"), path)));
        EXPECT_EQ(history().state().size(), item.after) << "depth " << item.depth;
        EXPECT_EQ(stored().size(), item.after) << "depth " << item.depth;
        EXPECT_EQ(history().state().first().id, item.merge ? QStringLiteral("old-0") : QStringLiteral("new"));
        // Looks at the tail where entries were dropped. The new entry takes one place and old-0
        // onwards fill the rest, so with 10 left the last is old-8, and with 1000 left it is
        // old-998.
        if (!item.merge && item.after < item.storedBefore + 1) {
            EXPECT_EQ(history().state().last().id, QStringLiteral("old-%1").arg(item.after - 2));
        }
    }
}

TEST_F(RecentFiles, WithRecordingOffNothingIsAddedButRemovingAndClearingWork)
{
    // Stored directly, before recording is switched off, so there is something left to remove and
    // clear.
    fill(3);
    runVoidTask(settings().setSaveHistory(false));
    runVoidTask(history().addRecentEntry(download(QStringLiteral("new"), QStringLiteral("new.txt"))));
    EXPECT_EQ(history().state().size(), 3);
    runVoidTask(history().removeHistoryWhere(
        [](const RecentFileEntry& entry) { return entry.id == QStringLiteral("old-1"); }));
    EXPECT_EQ(idsOf(stored()), (QStringList { QStringLiteral("old-0"), QStringLiteral("old-2") }));
    runVoidTask(history().clearHistoryAll());
    EXPECT_TRUE(history().state().isEmpty());
    // The key keeps an empty list; an empty optional would not compare equal to it.
    EXPECT_EQ(persistence->store().readStringList(QStringLiteral("history")), QStringList {});
}

TEST_F(RecentFiles, UpdatesRunInCallOrder)
{
    RecentFilesNotifier& notifier = history();
    // Started together without waiting: the addition queued first is cleared away, the one
    // queued after the clearing survives.
    auto first = notifier.addRecentEntry(download(QStringLiteral("before"), QStringLiteral("a.txt")));
    auto clear = notifier.clearHistoryAll();
    auto last = notifier.addRecentEntry(download(QStringLiteral("after"), QStringLiteral("b.txt")));
    // A QCoro task starts running when it is called, so all three updates are already under way
    // here, and awaiting them merely collects their results.
    runVoidTask(std::move(first));
    runVoidTask(std::move(clear));
    runVoidTask(std::move(last));
    EXPECT_EQ(idsOf(history().state()), QStringList { QStringLiteral("after") });
    EXPECT_EQ(stored(), history().state());
}

TEST_F(RecentFiles, OverlappingChangesBothReachTheListAndTheFileInEitherOrder)
{
    using Change = std::function<QCoro::Task<void>(RecentFilesNotifier&)>;
    const Change addA = [](RecentFilesNotifier& n) {
        return n.addRecentEntry(download(QStringLiteral("a"), QStringLiteral("a.txt")));
    };
    const Change addB = [](RecentFilesNotifier& n) {
        return n.addRecentEntry(download(QStringLiteral("b"), QStringLiteral("b.txt")));
    };
    // Removes an entry that fill() stored, so this change and an addition never touch the same
    // entry, and both must show in the result.
    const Change dropOld = [](RecentFilesNotifier& n) {
        return n.removeHistoryWhere([](const RecentFileEntry& e) { return e.id == QStringLiteral("old-0"); });
    };
    const struct {
        const char* name;
        Change first, second;
        // Written in sorted order, because the results are sorted before the comparison.
        QStringList expected; // as a set: the order of two additions follows the order of the calls
    } cases[] = {
        { "two additions", addA, addB, { "a", "b", "old-0", "old-1" } },
        { "an addition while entries are removed", addA, dropOld, { "a", "old-1" } },
    };
    for (const auto& c : cases) {
        for (const bool swapped : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (swapped ? ", the other way round" : ""));
            // Replaces whatever the previous pass stored. The new container then has to load these
            // two entries, since the old one still lists the earlier result.
            fill(2);
            container = newContainer();
            testing::HeldFileWrites held;
            // Both changes are started before either is awaited and before the held writes are
            // released. A change that worked from a list read too early would overwrite the other
            // one's result.
            QCoro::Task<void> first = (swapped ? c.second : c.first)(history());
            QCoro::Task<void> second = (swapped ? c.first : c.second)(history());
            held.release();
            runVoidTask(std::move(first));
            runVoidTask(std::move(second));
            QStringList inMemory = idsOf(history().state());
            // Opens the file in a separate store, so the ids come from the disk and not from
            // anything the fixture's service keeps in memory.
            QStringList onDisk = idsOf(
                readHistory(PersistenceService(PreferencesStore::open(persistence->store().filePath()))));
            inMemory.sort();
            onDisk.sort();
            EXPECT_EQ(inMemory, c.expected);
            EXPECT_EQ(onDisk, c.expected);
        }
    }
}

TEST_F(RecentFiles, AFailedStoreKeepsTheListAndDoesNotBlockLaterUpdates)
{
    fill(1);
    // Loads the list while the file is still intact, so the failure below comes from storing and
    // not from reading.
    RecentFilesNotifier& notifier = history();
    const QString file = persistence->store().filePath();
    breakTheFile();
    EXPECT_TRUE(
        failureOf(notifier.addRecentEntry(download(QStringLiteral("lost"), QStringLiteral("x.txt")))));
    // The failed addition leaves no trace in memory, so the list does not show an entry that was
    // never stored.
    EXPECT_EQ(idsOf(notifier.state()), QStringList { QStringLiteral("old-0") });
    // Removes the directory that breakTheFile() put in place, which lets the next write create the
    // file again.
    QDir(file).removeRecursively();
    runVoidTask(notifier.addRecentEntry(download(QStringLiteral("kept"), QStringLiteral("y.txt"))));
    // old-0 is still there although the file that held it was deleted, so the update did not start
    // from the file.
    EXPECT_EQ(idsOf(notifier.state()), (QStringList { QStringLiteral("kept"), QStringLiteral("old-0") }));
}

TEST_F(RecentFiles, ActivitiesAreRecordedWithTheirPeerAndDirection)
{
    SharedRoot root { QStringLiteral("r1"), QStringLiteral("Photos"), QStringLiteral("/p"), kMorning,
        std::nullopt };
    runVoidTask(settings().setSharedRoots({ root }));
    const FileRootDto rootDto { QStringLiteral("r1"), QStringLiteral("Photos"), std::nullopt };
    const FileEntryDto file(QStringLiteral("r1"), QStringLiteral("a/b.jpg"), QStringLiteral("b.jpg"),
        FileEntryKind::file, QStringLiteral("jpg"), 42, 1000, QStringLiteral("image/jpeg"));
    const FileEntryDto folder(
        QStringLiteral("r1"), QStringLiteral("a"), QStringLiteral("a"), FileEntryKind::directory, QString());
    FavoriteDevice phone;
    phone.id = QStringLiteral("d1");
    phone.fingerprint = QStringLiteral("ff00");
    phone.alias = QStringLiteral("Phone");
    // Set alongside a different alias, so the outgoing entry shows which name wins: "My phone".
    phone.editedAlias = QStringLiteral("My phone");
    phone.deviceType = DeviceType::android;

    runVoidTask(recordLocalActivity(
        *container, rootDto, file, RecentFileAction::rename, std::nullopt, QStringLiteral("a/old.jpg")));
    runVoidTask(recordOutgoingSave(*container, phone, rootDto, file, QStringLiteral("/home/u/b.jpg")));
    IncomingActivity created;
    created.action = RecentFileAction::createFolder;
    created.fileName = QStringLiteral("a");
    created.relativePath = QStringLiteral("a");
    // No shared root has this id, so the entry cannot take a name from the settings and gets the
    // general "Shared folder".
    created.rootId = QStringLiteral("gone");
    created.isFolder = true;
    runVoidTask(recordIncomingActivity(*container, phone, created));
    runVoidTask(recordLocalActivity(*container, rootDto, folder, RecentFileAction::createFolder));

    // A copy of the list, newest first, so the four recordings appear in reverse: entries[3] is
    // the rename and entries[0] the folder made last. The references below point into this copy
    // and stay valid when the container is replaced.
    const QList<RecentFileEntry> entries = history().state();
    ASSERT_EQ(entries.size(), 4);
    const RecentFileEntry& local = entries[3];
    // The id is generated while recording, so the test checks its kind, a random UUID, instead of
    // a value.
    EXPECT_EQ(QUuid::fromString(local.id).version(), QUuid::Random);
    EXPECT_EQ(local.direction, RecentFileDirection::local);
    EXPECT_EQ(local.peerAlias, QStringLiteral("This Device"));
    EXPECT_EQ(local.peerDeviceType, DeviceType::thisDevice);
    EXPECT_EQ(local.peerFingerprint, std::nullopt);
    EXPECT_EQ(local.count, 1);
    // The recording takes the real time, so a difference of up to five seconds either way is
    // accepted.
    EXPECT_LE(qAbs(local.timestamp.secsTo(QDateTime::currentDateTimeUtc())), 5);
    EXPECT_EQ(local.rootDisplayName, QStringLiteral("Photos"));
    EXPECT_EQ(local.relativePath, QStringLiteral("a/b.jpg"));
    EXPECT_EQ(local.fileName, QStringLiteral("b.jpg"));
    EXPECT_EQ(local.mimeType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(local.sizeBytes, 42);
    EXPECT_EQ(local.oldRelativePath, QStringLiteral("a/old.jpg"));
    EXPECT_FALSE(local.isFolder);

    const RecentFileEntry& outgoing = entries[2];
    EXPECT_EQ(outgoing.direction, RecentFileDirection::outgoing);
    EXPECT_EQ(outgoing.action, RecentFileAction::save);
    EXPECT_EQ(outgoing.peerAlias, QStringLiteral("My phone"));
    EXPECT_EQ(outgoing.peerFingerprint, QStringLiteral("ff00"));
    EXPECT_EQ(outgoing.localPath, QStringLiteral("/home/u/b.jpg"));

    const RecentFileEntry& incoming = entries[1];
    EXPECT_EQ(incoming.direction, RecentFileDirection::incoming);
    EXPECT_EQ(incoming.peerDeviceType, DeviceType::android);
    EXPECT_EQ(incoming.rootDisplayName, QStringLiteral("Shared folder"));
    EXPECT_TRUE(incoming.isFolder);

    EXPECT_TRUE(entries[0].isFolder);
    // A folder has no media type, and the member stays absent instead of becoming an empty string.
    EXPECT_EQ(entries[0].mimeType, std::nullopt);

    // What the Recent tab's per-device clearing selects.
    EXPECT_TRUE(historyEntryMatchesDevice(local, true, std::nullopt));
    // With the flag true an entry must be local, which an outgoing one is not. With the flag false
    // the fingerprint has to match, which rules out a local entry because it has none.
    EXPECT_FALSE(historyEntryMatchesDevice(outgoing, true, std::nullopt));
    EXPECT_TRUE(historyEntryMatchesDevice(incoming, false, QStringLiteral("ff00")));
    EXPECT_FALSE(historyEntryMatchesDevice(local, false, QStringLiteral("ff00")));

    // Recorded entries come back after a restart.
    const QList<RecentFileEntry> before = entries;
    container = newContainer();
    // The comparison covers whole entries, so the generated ids and the recorded times must
    // survive storing too.
    EXPECT_EQ(history().state(), before);
}

TEST_F(RecentFiles, AQuietRecordingSwallowsTheFailure)
{
    const FileRootDto root { QStringLiteral("r1"), QStringLiteral("Photos"), std::nullopt };
    const FileEntryDto file(QStringLiteral("r1"), QStringLiteral("a.txt"), QStringLiteral("a.txt"),
        FileEntryKind::file, QStringLiteral("txt"));
    // Called for its effect: the notifier loads its list before the file is broken, so what fails
    // afterwards is the storing.
    history();
    breakTheFile();
    // Shows first that this recording does fail, so that the silence in the next check is due to
    // recordQuietly.
    EXPECT_TRUE(failureOf(recordLocalDownload(*container, root, file)));
    EXPECT_FALSE(failureOf(recordQuietly(recordLocalDownload(*container, root, file))));
}

// Answers the confirmation with `answer` and notes what was asked and told; the screen goes
// away while the question is open when `leaveWhileAsking` is set.
class RecordingClearPrompts final : public HistoryClearPrompts {
public:
    QCoro::Task<bool> confirm(QString title, QString message) override
    {
        asked.append(title + QStringLiteral(" / ") + message);
        // Happens before the answer is returned, so the caller already finds isMounted() false
        // when it continues with the answer.
        if (leaveWhileAsking)
            mounted = false;
        const bool given = answer;
        co_return given;
    }
    bool isMounted() const override { return mounted; }
    void showSuccess(QString text) override { told.append(text); }

    QStringList asked;
    QStringList told;
    // Declining is the default; a test that wants something cleared has to set this.
    bool answer = false;
    bool mounted = true;
    bool leaveWhileAsking = false;
};

TEST_F(RecentFiles, ClearingAsksFirstAndClearsWhatWasSelected)
{
    auto prompts = std::make_shared<RecordingClearPrompts>();
    // References into the shared prompts object let the test change the answer and read the notes
    // between calls. They hold as long as prompts does, which is to the end of the test.
    QStringList& asked = prompts->asked;
    QStringList& told = prompts->told;
    bool& answer = prompts->answer;

    runVoidTask(confirmAndClearHistory(*container, {}, prompts));
    EXPECT_TRUE(asked.isEmpty()) << "nothing is asked while the history is empty";

    // Three entries that differ in what selects them: this one is local and has no fingerprint,
    // "phone" keeps the default ab12, and "other" has cd34.
    RecentFileEntry local = download(QStringLiteral("local"), QStringLiteral("l.txt"));
    local.direction = RecentFileDirection::local;
    local.peerFingerprint.reset();
    RecentFileEntry other = download(QStringLiteral("other"), QStringLiteral("o.txt"));
    other.peerFingerprint = QStringLiteral("cd34");
    runVoidTask(writeHistory(
        *persistence, { local, download(QStringLiteral("phone"), QStringLiteral("p.txt")), other }));
    // The container used so far belongs to the time when the history was empty, so a new one is
    // needed to load the three entries.
    container = newContainer();

    // Carries the fingerprint ab12 for choosing the entries and the name "Phone" for the texts.
    // The stored entries have the alias "Office", so the name plays no part in the choice.
    const HistoryClearRequest phone { false, QStringLiteral("Phone"), false, QStringLiteral("ab12") };
    runVoidTask(confirmAndClearHistory(*container, phone, prompts));
    EXPECT_EQ(history().state().size(), 3) << "declined";
    answer = true;
    runVoidTask(confirmAndClearHistory(*container, phone, prompts));
    EXPECT_EQ(idsOf(stored()), (QStringList { QStringLiteral("local"), QStringLiteral("other") }));
    // This request has no fingerprint and picks the local entry by its flag, leaving "other" in
    // place.
    runVoidTask(confirmAndClearHistory(*container, { false, std::nullopt, true, std::nullopt }, prompts));
    EXPECT_EQ(idsOf(stored()), QStringList { QStringLiteral("other") });
    // The default request has no selection and clears whatever is left.
    runVoidTask(confirmAndClearHistory(*container, {}, prompts));
    EXPECT_TRUE(history().state().isEmpty());

    // The first question is the one that was declined. Four questions were asked in all, but three
    // messages follow, because declining shows none.
    EXPECT_EQ(asked.first(), QStringLiteral("Clear History for Phone? / This action cannot be undone."));
    EXPECT_EQ(asked.last(), QStringLiteral("Clear History? / This action cannot be undone."));
    EXPECT_EQ(told,
        (QStringList { QStringLiteral("History cleared for Phone"), QStringLiteral("History cleared for "),
            QStringLiteral("History cleared") }));
}

TEST_F(RecentFiles, AScreenGoneWhileAskingClearsWhatWasConfirmedButShowsNothing)
{
    runVoidTask(writeHistory(*persistence, { download(QStringLiteral("phone"), QStringLiteral("p.txt")) }));
    container = newContainer();
    auto prompts = std::make_shared<RecordingClearPrompts>();
    prompts->answer = true;
    prompts->leaveWhileAsking = true;
    // The confirmation takes the screen away and then says yes. The answer still counts, so the
    // entry goes, and only the success message is dropped.
    runVoidTask(confirmAndClearHistory(*container, {}, prompts));
    EXPECT_TRUE(history().state().isEmpty());
    EXPECT_EQ(prompts->asked.size(), 1);
    EXPECT_TRUE(prompts->told.isEmpty());

    // Without a screen to ask, nothing is cleared.
    runVoidTask(writeHistory(*persistence, { download(QStringLiteral("phone"), QStringLiteral("p.txt")) }));
    // The clearing emptied the list held by the old container, so the entry just stored is seen
    // through a new one.
    container = newContainer();
    runVoidTask(confirmAndClearHistory(*container, {}, nullptr));
    EXPECT_EQ(history().state().size(), 1);
}

} // namespace

// Stands outside the unnamed namespace but can still use its fixture and helpers, because those
// names are visible in the enclosing namespace of the same source file.
TEST_F(RecentFiles, APeerIsRecordedByTheNameItIsShownBy)
{
    struct Case {
        const char* name;
        std::optional<QString> editedAlias;
        QString recorded;
    };
    // An edited alias that is present but empty counts like an absent one: both fall back to the
    // device's own alias, "Phone".
    const Case cases[] = {
        { "edited", QStringLiteral("My phone"), QStringLiteral("My phone") },
        { "edited to nothing", QString(), QStringLiteral("Phone") },
        { "never edited", std::nullopt, QStringLiteral("Phone") },
    };
    const FileRootDto root { QStringLiteral("r1"), QStringLiteral("Photos"), std::nullopt };
    for (const Case& c : cases) {
        // A file and a device of its own, so that no entry merges with another case's.
        const QString name = QString::fromLatin1(c.name);
        // The case name serves as path and file name here and as the device's fingerprint below,
        // so entries of different cases differ in their identity.
        const FileEntryDto file(QStringLiteral("r1"), name, name, FileEntryKind::file, QString());
        FavoriteDevice phone;
        phone.fingerprint = name;
        phone.alias = QStringLiteral("Phone");
        phone.editedAlias = c.editedAlias;
        runVoidTask(recordOutgoingDownload(*container, phone, root, file));
        IncomingActivity created;
        created.action = RecentFileAction::createFolder;
        created.fileName = name + QStringLiteral(" folder");
        created.relativePath = created.fileName;
        created.rootId = QStringLiteral("r1");
        created.isFolder = true;
        runVoidTask(recordIncomingActivity(*container, phone, created));
        // The history grows by two entries per case, to 2, 4 and 6, and the newest come first. So
        // entries[0] is the incoming folder and entries[1] the outgoing download of the current
        // case, and both ways of recording must choose the same name.
        const QList<RecentFileEntry> entries = history().state();
        ASSERT_GE(entries.size(), 2) << c.name;
        EXPECT_EQ(entries[0].peerAlias, c.recorded) << c.name;
        EXPECT_EQ(entries[1].peerAlias, c.recorded) << c.name;
    }
}

} // namespace wendaro
