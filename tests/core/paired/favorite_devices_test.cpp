/*
 * Checks the list of favorite devices: its order, its entries and the texts stored for them. Most
 * tests dispatch actions to a FavoriteDevicesNotifier, compare its state, and then reopen the same
 * file with a new store and notifier to see what was really saved. Some hold file writes back so
 * that a second action arrives while the first is unfinished. Others put texts into the store that
 * cannot be decoded, or that carry unknown members, and check that later changes leave them alone.
 * The functions that place an entry, merge choices and set rights are also called directly, partly
 * with tables of cases.
 */
#include "core/paired/favorite_device_choices.h"
#include "core/paired/favorite_device_placement.h"
#include "core/paired/favorite_devices_notifier.h"
#include "core/paired/favorite_devices_storage.h"
#include "core/paired/new_favorite_rights.h"
#include "core/persistence/store_test_support.h"
#include "support/await_task.h"
#include "support/captured_log.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QUuid>

using namespace wendaro;
using namespace wendaro::testing;

namespace {

// The same name gives the same id and fingerprint, so saving device("B") a second time meets the
// entry saved the first time. Members not set here keep their defaults, which several tests rely
// on for the access rights.
FavoriteDevice device(const QString& name)
{
    FavoriteDevice entry;
    entry.id = QStringLiteral("id-") + name;
    entry.fingerprint = QStringLiteral("fp-") + name;
    entry.ip = QStringLiteral("10.0.0.1");
    entry.port = 41288;
    entry.alias = name;
    entry.deviceType = DeviceType::windows;
    return entry;
}

// Keeps the order of the list, so one comparison covers both which devices are present and where
// they stand.
QStringList aliases(const QList<FavoriteDevice>& devices)
{
    QStringList names;
    for (const FavoriteDevice& entry : devices) {
        names.append(entry.alias);
    }
    return names;
}

// Gives each test an empty list on a file of its own. The random part of the file name keeps tests
// from reading each other's devices, and reopen stands in for a restart of the program on that
// file.
class FavoriteDevices : public ::testing::Test {
protected:
    FavoriteDevices()
        : m_path(testRoot() + QStringLiteral("/favorites-") + QUuid::createUuid().toString(QUuid::Id128)
            + QStringLiteral(".json"))
    {
        reopen();
    }

    void reopen()
    {
        // The notifier was built on a reference to the persistence service, so it has to go before
        // the next line replaces that service.
        m_notifier.reset();
        m_persistence = std::make_unique<PersistenceService>(PreferencesStore::open(m_path));
        m_notifier = std::make_unique<FavoriteDevicesNotifier>(*m_persistence);
    }

    // Runs the action to its end, including the write. A failure of the task comes out of this
    // call as an exception, which the test of a failed write depends on.
    void dispatch(FavoriteDeviceAction action) { runVoidTask(m_notifier->dispatch(std::move(action))); }
    // Returns the raw texts under the key, without decoding them. The "<absent>" marker tells a
    // missing key apart from a stored empty list.
    QStringList stored() const
    {
        return m_persistence->store()
            .readStringList(QStringLiteral("devices"))
            .value_or(QStringList { QStringLiteral("<absent>") });
    }

    QString m_path;
    // Declared before the notifier that refers to it: members are destroyed in reverse order, so
    // the notifier goes first.
    std::unique_ptr<PersistenceService> m_persistence;
    std::unique_ptr<FavoriteDevicesNotifier> m_notifier;
};

} // namespace

TEST_F(FavoriteDevices, SaveReplacesInPlaceOrAppendsAndSurvivesAReopen)
{
    EXPECT_TRUE(m_notifier->state().isEmpty());
    dispatch(SaveFavoriteDeviceAction { device(QStringLiteral("A")) });
    dispatch(SaveFavoriteDeviceAction { device(QStringLiteral("B")) });
    dispatch(SaveFavoriteDeviceAction { device(QStringLiteral("C")) });
    // Same fingerprint as B but another id and alias. The fingerprint decides which entry is
    // replaced, so B2 must take B's place at index 1 rather than be appended.
    const FavoriteDevice newB = device(QStringLiteral("B"))
                                    .with(&FavoriteDevice::id, QStringLiteral("new-id"))
                                    .with(&FavoriteDevice::alias, QStringLiteral("B2"));
    dispatch(SaveFavoriteDeviceAction { newB });
    EXPECT_EQ(aliases(m_notifier->state()), (QStringList { "A", "B2", "C" }));
    // The lookup is given another letter case than the entry was saved with and must still find
    // it.
    EXPECT_EQ(m_notifier->findByFingerprint(QStringLiteral("FP-B"))->id, QStringLiteral("new-id"));
    EXPECT_EQ(m_notifier->findById(QStringLiteral("new-id"))->alias, QStringLiteral("B2"));
    // The former id goes with the replaced entry; it must not lead to the new one.
    EXPECT_FALSE(m_notifier->findById(QStringLiteral("id-B")).has_value());

    reopen();
    EXPECT_EQ(aliases(m_notifier->state()), (QStringList { "A", "B2", "C" }));
    EXPECT_EQ(m_notifier->state()[1], newB);
}

TEST_F(FavoriteDevices, AddressUpdateWritesOnlyAChangeAndKeepsTheRest)
{
    // These three members are not part of an address update, so they show whether the update
    // overwrites more than it should.
    const FavoriteDevice a = device(QStringLiteral("A"))
                                 .with(&FavoriteDevice::editedAlias, QStringLiteral("Mine"))
                                 .with(&FavoriteDevice::pairId, QStringLiteral("theirs"))
                                 .with(&FavoriteDevice::allowWrite, false);
    dispatch(SaveFavoriteDeviceAction { a });
    int changes = 0;
    QObject context;
    // Watching starts after the save, so the count covers the updates alone.
    m_notifier->watch(&context, [&](const QList<FavoriteDevice>&) { ++changes; });

    dispatch(UpdateFavoriteAddressAction {
        QStringLiteral("fp-unknown"), QStringLiteral("X"), QStringLiteral("1.2.3.4"), 1 });
    // The fingerprint is known, but alias, address and port are what the entry already holds, so
    // no watcher is told.
    dispatch(UpdateFavoriteAddressAction { a.fingerprint, a.alias, a.ip, a.port });
    EXPECT_EQ(changes, 0);

    dispatch(UpdateFavoriteAddressAction {
        a.fingerprint, QStringLiteral("A2"), QStringLiteral("10.0.0.7"), 5000 });
    EXPECT_EQ(changes, 1);
    const FavoriteDevice updated = m_notifier->state()[0];
    // Compares the whole entry, so the edited name, the pair id and the write right must have come
    // through unchanged.
    EXPECT_EQ(updated,
        a.with(&FavoriteDevice::alias, QStringLiteral("A2"))
            .with(&FavoriteDevice::ip, QStringLiteral("10.0.0.7"))
            .with(&FavoriteDevice::port, 5000));
    reopen();
    EXPECT_EQ(m_notifier->state()[0], updated);
}

TEST_F(FavoriteDevices, RemoveAndMove)
{
    for (const char* name : { "A", "B", "C" }) {
        dispatch(SaveFavoriteDeviceAction { device(QString::fromLatin1(name)) });
    }
    // The second number is the index in the finished list: A moved from 0 to 2 ends up last,
    // behind C.
    dispatch(MoveFavoriteDeviceAction { 0, 2 });
    EXPECT_EQ(aliases(m_notifier->state()), (QStringList { "B", "C", "A" }));
    dispatch(MoveFavoriteDeviceAction { 2, 0 });
    EXPECT_EQ(aliases(m_notifier->state()), (QStringList { "A", "B", "C" }));
    dispatch(MoveFavoriteDeviceAction { 1, 1 });
    EXPECT_EQ(aliases(m_notifier->state()), (QStringList { "A", "B", "C" }));

    dispatch(RemoveFavoriteDeviceAction { QStringLiteral("fp-B") });
    EXPECT_EQ(aliases(m_notifier->state()), (QStringList { "A", "C" }));
    // The count of stored texts shows that the removal reached the store and not just the list in
    // memory.
    EXPECT_EQ(stored().size(), 2);
}

TEST_F(FavoriteDevices, AMoveNextToNeighboursFindsThemInTheListAsItStandsThen)
{
    const auto id = [](const char* name) { return QStringLiteral("id-") + QString::fromLatin1(name); };
    // Names the device and the neighbours it should stand between. A null pointer becomes an empty
    // optional, which means the end of the list on that side, not an unknown neighbour.
    const auto move = [&](const char* moved, const char* after, const char* before) {
        return MoveFavoriteDeviceNextToAction { id(moved), after ? std::optional(id(after)) : std::nullopt,
            before ? std::optional(id(before)) : std::nullopt };
    };
    // The list is the one found when the move is carried out, so a named neighbour may be missing
    // from it. The one above is tried first, then the one below. If the missing one was the sole
    // neighbour, the device goes to that end: A after C in A, B, D, E, with nothing below, becomes
    // B, D, E, A. An empty expected value means there is no new order to store.
    const struct {
        const char* name;
        QStringList list;
        MoveFavoriteDeviceNextToAction action;
        std::optional<QStringList> expected;
    } cases[] = {
        { "after its neighbour", { "A", "B", "C", "D" }, move("A", "C", "D"),
            QStringList { "B", "C", "A", "D" } },
        { "to the top", { "A", "B", "C" }, move("C", nullptr, "A"), QStringList { "C", "A", "B" } },
        { "to the bottom", { "A", "B", "C" }, move("A", "C", nullptr), QStringList { "B", "C", "A" } },
        { "the top stays the top when its neighbour went", { "B", "C" }, move("C", nullptr, "A"),
            QStringList { "C", "B" } },
        { "the neighbour above went: before the one below", { "A", "C", "D" }, move("D", "B", "C"),
            QStringList { "A", "D", "C" } },
        { "the neighbour above went at the bottom: last", { "A", "B", "D", "E" }, move("A", "C", nullptr),
            QStringList { "B", "D", "E", "A" } },
        { "both neighbours went: it stays", { "A", "B", "D" }, move("D", "C", "E"), std::nullopt },
        { "the device went: nothing moves", { "A", "B" }, move("C", "A", "B"), std::nullopt },
        { "where it stands already", { "A", "B", "C" }, move("B", "A", "C"), QStringList { "A", "B", "C" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<FavoriteDevice> list;
        for (const QString& name : c.list) {
            list.append(device(name));
        }
        const std::optional<QList<FavoriteDevice>> placed = placedNextTo(list, c.action);
        EXPECT_EQ(placed ? std::optional(aliases(*placed)) : std::nullopt, c.expected);
        if (placed) {
            // An empty result here would fail as well: a device already in its place must still
            // yield the list.
            EXPECT_EQ(placedNextTo(*placed, c.action), placed) << "the same move again changes nothing";
        }
    }

    // The move a drag makes names the neighbours of the row's final place.
    const QList<FavoriteDevice> rows { device(QStringLiteral("A")), device(QStringLiteral("B")),
        device(QStringLiteral("C")) };
    // A dragged from 0 to 2 leaves B, C, A, so C is above it and nothing is below.
    EXPECT_EQ(moveNextToFor(rows, 0, 2)->after, id("C"));
    EXPECT_EQ(moveNextToFor(rows, 0, 2)->before, std::nullopt);
    EXPECT_EQ(moveNextToFor(rows, 2, 0)->after, std::nullopt);
    EXPECT_EQ(moveNextToFor(rows, 2, 0)->before, id("A"));
    // Index 3 is one past the last row, so no move can be made from it.
    EXPECT_EQ(moveNextToFor(rows, 0, 3), std::nullopt);

    // Through the notifier: stored, and nothing written when the device has gone.
    for (const char* name : { "A", "B", "C" }) {
        dispatch(SaveFavoriteDeviceAction { device(QString::fromLatin1(name)) });
    }
    // The list is still empty before the saves above, since the table worked on lists of its own.
    dispatch(move("A", "C", nullptr));
    EXPECT_EQ(aliases(m_notifier->state()), (QStringList { "B", "C", "A" }));
    reopen();
    EXPECT_EQ(aliases(m_notifier->state()), (QStringList { "B", "C", "A" }));
    const QStringList before = stored();
    dispatch(move("Z", "A", nullptr));
    // Z is not in the list although its neighbour A is, so the stored texts must stay exactly as
    // they were.
    EXPECT_EQ(stored(), before);
}

TEST(FavoriteDeviceChoices, OnlyTheChangedChoicesArePutOnTheEntry)
{
    const FavoriteDevice shown
        = device(QStringLiteral("A")).with(&FavoriteDevice::editedAlias, QStringLiteral("Mine"));
    // Equal entries give choices with no member set; an unset member means the person left it as
    // it was.
    EXPECT_EQ(changedChoices(shown, shown), FavoriteDeviceChoices {});
    // Cleared, the edited name is a change to none.
    const std::optional<std::optional<QString>> toNone { std::in_place };
    const FavoriteDeviceChoices cleared
        = changedChoices(shown, shown.with(&FavoriteDevice::editedAlias, std::nullopt));
    // The outer optional says whether the name was changed and the inner one holds the new name.
    // Comparing with a plain std::nullopt would ask for "not changed" instead of "changed to
    // none".
    EXPECT_EQ(cleared.editedAlias, toNone);
    EXPECT_FALSE(cleared.hideDevice);
    // The two rights go together: one changed brings the other as the person left it.
    const FavoriteDeviceChoices readOnly
        = changedChoices(shown, shown.with(&FavoriteDevice::allowWrite, false));
    // Set to true although it did not change, because the write right next to it did.
    EXPECT_EQ(readOnly.allowRead, true);
    EXPECT_EQ(readOnly.allowWrite, false);
    EXPECT_FALSE(readOnly.editedAlias);

    // The entry as it stands by the time the choices are applied, with two members that differ
    // from what the person was shown.
    const FavoriteDevice latest
        = shown.with(&FavoriteDevice::hideDevice, true).with(&FavoriteDevice::allowRead, false);
    // The choices touch the name alone, so the hidden state and the read right of the newer entry
    // remain.
    EXPECT_EQ(withChoices(latest, cleared), latest.with(&FavoriteDevice::editedAlias, std::nullopt));
    // Since both rights travel together, the read right goes back to true here. The hidden state
    // was not among the choices and stays.
    EXPECT_EQ(withChoices(latest, readOnly),
        latest.with(&FavoriteDevice::allowRead, true).with(&FavoriteDevice::allowWrite, false));
    // Later choices over earlier ones, the earlier kept where the later make none.
    const FavoriteDeviceChoices merged = mergedChoices(cleared, readOnly);
    EXPECT_EQ(merged.editedAlias, toNone);
    EXPECT_EQ(merged.allowWrite, false);
    // The later choices set just a name, so the write right from the earlier ones must survive the
    // merge.
    EXPECT_EQ(mergedChoices(readOnly, FavoriteDeviceChoices { QStringLiteral("New"), {}, {}, {} }).allowWrite,
        false);
}

TEST_F(FavoriteDevices, AnEditPutsTheUsersChoicesOnTheEntryAsItStandsThen)
{
    dispatch(SaveFavoriteDeviceAction {
        device(QStringLiteral("A")).with(&FavoriteDevice::pairId, QStringLiteral("p")) });
    // The device said hello from elsewhere after the user began choosing.
    dispatch(UpdateFavoriteAddressAction {
        QStringLiteral("fp-A"), QStringLiteral("A2"), QStringLiteral("10.0.0.9"), 5000 });
    // After the fingerprint come the edited name, the read right, the write right and whether to
    // hide the device. The action carries no alias or address, so the values from the update above
    // must remain.
    dispatch(EditFavoriteDeviceAction { QStringLiteral("FP-A"), QStringLiteral("Mine"), true, false, true });
    const FavoriteDevice expected = device(QStringLiteral("A"))
                                        .with(&FavoriteDevice::pairId, QStringLiteral("p"))
                                        .with(&FavoriteDevice::alias, QStringLiteral("A2"))
                                        .with(&FavoriteDevice::ip, QStringLiteral("10.0.0.9"))
                                        .with(&FavoriteDevice::port, 5000)
                                        .with(&FavoriteDevice::editedAlias, QStringLiteral("Mine"))
                                        .with(&FavoriteDevice::allowWrite, false)
                                        .with(&FavoriteDevice::hideDevice, true);
    EXPECT_EQ(m_notifier->state(), QList { expected });

    // An entry removed meanwhile is not brought back.
    dispatch(RemoveFavoriteDeviceAction { QStringLiteral("fp-A") });
    // Editing a fingerprint that is no longer listed is no error: the task ends normally and the
    // list stays empty.
    dispatch(EditFavoriteDeviceAction { QStringLiteral("fp-A"), std::nullopt, true, true, false });
    EXPECT_TRUE(m_notifier->state().isEmpty());
    reopen();
    EXPECT_TRUE(m_notifier->state().isEmpty());
}

TEST_F(FavoriteDevices, APairingPutsItsIdsOnTheEntryAsItStandsAndKeepsWhatChangedSinceItBegan)
{
    // The entry as the handshake found it, still with the pair id of an earlier pairing.
    const FavoriteDevice listed
        = device(QStringLiteral("A")).with(&FavoriteDevice::pairId, QStringLiteral("old"));
    // Built from `listed` when the handshake began: the pairing's ids and the request's
    // description of the device.
    const FavoriteDevice candidate = listed.with(&FavoriteDevice::id, QStringLiteral("new-id"))
                                         .with(&FavoriteDevice::pairId, QStringLiteral("new-pair"))
                                         .with(&FavoriteDevice::alias, QStringLiteral("A-asked"))
                                         .with(&FavoriteDevice::ip, QStringLiteral("10.0.0.5"))
                                         .with(&FavoriteDevice::deviceModel, QStringLiteral("Tablet"));
    // Differs from the edit below in name, write right and hiding, so the result shows which of
    // the two won.
    const FavoriteDeviceChoices onThePage { QStringLiteral("Page"), true, true, false };
    const FavoriteDeviceAction hello = UpdateFavoriteAddressAction { QStringLiteral("fp-A"),
        QStringLiteral("A-hello"), QStringLiteral("10.0.0.9"), 6000 };
    const FavoriteDeviceAction edit
        = EditFavoriteDeviceAction { QStringLiteral("fp-A"), { QStringLiteral("Mine"), true, false, true } };
    // Built from the listed entry but with another id, alias and write right, as if a different
    // pairing had finished first.
    const FavoriteDevice pairedElsewhere = listed.with(&FavoriteDevice::id, QStringLiteral("other-id"))
                                               .with(&FavoriteDevice::alias, QStringLiteral("A-other"))
                                               .with(&FavoriteDevice::allowWrite, false);
    // The pairing is merged from three entries: the one seen at the start, the one listed now and
    // the candidate. The ids come from the candidate. Another member keeps its present value if it
    // changed since the start, and otherwise takes the candidate's: after a hello the alias is
    // "A-hello", while the model is "Tablet". Choices made on the page go over both. If the device
    // is no longer listed, the candidate is saved whole.
    const struct {
        const char* name;
        bool listedFirst;
        std::vector<FavoriteDeviceAction> meanwhile;
        // Empty when the person chose nothing on the page, so that edits made elsewhere in the
        // meantime count.
        std::optional<FavoriteDeviceChoices> choices;
        FavoriteDevice expected;
    } cases[] = {
        { "nothing changed meanwhile", true, {}, std::nullopt, candidate },
        { "the device said hello meanwhile", true, { hello }, std::nullopt,
            candidate.with(&FavoriteDevice::alias, QStringLiteral("A-hello"))
                .with(&FavoriteDevice::ip, QStringLiteral("10.0.0.9"))
                .with(&FavoriteDevice::port, 6000) },
        { "the person edited the device meanwhile", true, { edit }, std::nullopt,
            withChoices(candidate, { QStringLiteral("Mine"), true, false, true }) },
        { "the person chose again on the request's page", true, { hello, edit }, onThePage,
            withChoices(candidate, onThePage)
                .with(&FavoriteDevice::alias, QStringLiteral("A-hello"))
                .with(&FavoriteDevice::ip, QStringLiteral("10.0.0.9"))
                .with(&FavoriteDevice::port, 6000) },
        { "the device was removed meanwhile", true, { RemoveFavoriteDeviceAction { QStringLiteral("fp-A") } },
            std::nullopt, candidate },
        { "the device was paired another way meanwhile", false,
            { SaveFavoriteDeviceAction { pairedElsewhere } }, std::nullopt,
            pairedElsewhere.with(&FavoriteDevice::id, QStringLiteral("new-id"))
                .with(&FavoriteDevice::pairId, QStringLiteral("new-pair")) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are removed so that the case starts from an empty list; in the first round there is
        // nothing to remove, which must be harmless.
        dispatch(RemoveFavoriteDeviceAction { QStringLiteral("fp-A") });
        dispatch(RemoveFavoriteDeviceAction { QStringLiteral("fp-B") });
        if (c.listedFirst) {
            dispatch(SaveFavoriteDeviceAction { listed });
        }
        // A bystander: pairing A must leave this entry alone.
        dispatch(SaveFavoriteDeviceAction { device(QStringLiteral("B")) });
        // Taken before the other changes, as the state to measure them against. It is empty in the
        // case where the device is not listed at first.
        const std::optional<FavoriteDevice> seen = m_notifier->findByFingerprint(QStringLiteral("fp-A"));
        {
            // The changes made meanwhile are still being written when the pairing comes.
            HeldFileWrites held;
            // The tasks are started one after another and collected without waiting, since a held
            // write cannot finish yet.
            std::vector<QCoro::Task<void>> writes;
            for (const FavoriteDeviceAction& change : c.meanwhile) {
                writes.push_back(m_notifier->dispatch(change));
            }
            writes.push_back(m_notifier->dispatch(PairFavoriteDeviceAction { candidate, seen, c.choices }));
            // Has to come before the waiting below, which would otherwise wait for writes that are
            // still held.
            held.release();
            for (QCoro::Task<void>& write : writes) {
                runVoidTask(std::move(write));
            }
        }
        EXPECT_EQ(m_notifier->findByFingerprint(QStringLiteral("fp-A")), c.expected);
        EXPECT_TRUE(m_notifier->findByFingerprint(QStringLiteral("fp-B")).has_value());
        // The merged entry must also be what the file holds, not just the outcome in memory.
        reopen();
        EXPECT_EQ(m_notifier->findByFingerprint(QStringLiteral("fp-A")), c.expected);
    }
}

TEST_F(FavoriteDevices, OverlappingActionsBothReachTheListAndTheFileInEitherOrder)
{
    // Address and port are those the device already has, so the alias is the one thing that
    // changes and aliases() can show the result.
    const FavoriteDeviceAction helloA = UpdateFavoriteAddressAction { QStringLiteral("fp-A"),
        QStringLiteral("a-2"), QStringLiteral("10.0.0.1"), 41288 };
    const FavoriteDeviceAction helloB = UpdateFavoriteAddressAction { QStringLiteral("fp-B"),
        QStringLiteral("b-2"), QStringLiteral("10.0.0.1"), 41288 };
    const FavoriteDeviceAction approveC = SaveFavoriteDeviceAction { device(QStringLiteral("C")) };
    // The pairs are chosen so that both orders lead to the same list. Moving A from 0 to 1 gives
    // B, A and then C is appended; with C appended first, the same move again gives B, A, C.
    const struct {
        const char* name;
        FavoriteDeviceAction first, second;
        QStringList expected;
    } cases[] = {
        { "two devices say hello", helloA, helloB, { "a-2", "b-2" } },
        { "a pairing is approved during an address update", helloA, approveC, { "a-2", "B", "C" } },
        { "a device is removed during an address update", helloA,
            RemoveFavoriteDeviceAction { QStringLiteral("fp-B") }, { "a-2" } },
        { "a device is moved during a pairing", MoveFavoriteDeviceAction { 0, 1 }, approveC,
            { "B", "A", "C" } },
    };
    for (const auto& c : cases) {
        for (const bool swapped : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (swapped ? ", the other way round" : ""));
            for (const char* name : { "A", "B", "C" }) {
                // C is left over from the rounds that approve it, so it is cleared along with the
                // other two.
                dispatch(RemoveFavoriteDeviceAction { QStringLiteral("fp-") + QString::fromLatin1(name) });
            }
            dispatch(SaveFavoriteDeviceAction { device(QStringLiteral("A")) });
            dispatch(SaveFavoriteDeviceAction { device(QStringLiteral("B")) });
            ASSERT_EQ(aliases(m_notifier->state()), (QStringList { "A", "B" }));
            // The first action's write is still under way when the second is dispatched.
            HeldFileWrites held;
            // The second action is dispatched before the first has finished. If it worked from a
            // copy of the list taken too early, it would undo the first one's change.
            QCoro::Task<void> first = m_notifier->dispatch(swapped ? c.second : c.first);
            QCoro::Task<void> second = m_notifier->dispatch(swapped ? c.first : c.second);
            held.release();
            runVoidTask(std::move(first));
            runVoidTask(std::move(second));
            EXPECT_EQ(aliases(m_notifier->state()), c.expected);
            // A second store on the same path reads what was written, without disturbing the
            // notifier under test.
            const PersistenceService onDisk(PreferencesStore::open(m_path));
            EXPECT_EQ(aliases(readFavoriteDevices(onDisk)), c.expected);
        }
    }
}

TEST_F(FavoriteDevices, ReadsDefaultsAndSkipsTextsThatDoNotDecode)
{
    // The first text decodes even though it names an unknown device type and leaves out the
    // rights. The second is no JSON, and the third lacks required members.
    runVoidTask(m_persistence->store().writeStringList(QStringLiteral("devices"),
        { QStringLiteral(
              R"({"id":"1","fingerprint":"AB","ip":"10.0.0.2","port":41288,"alias":"Old","deviceType":"toaster"})"),
            QStringLiteral("not json"), QStringLiteral(R"({"id":"2"})") }));
    reopen();
    ASSERT_EQ(m_notifier->state().size(), 1);
    const FavoriteDevice old = m_notifier->state()[0];
    // The text does not mention the rights, so these are the defaults for a missing member.
    EXPECT_TRUE(old.allowRead);
    EXPECT_TRUE(old.allowWrite);
    EXPECT_FALSE(old.hideDevice);
    EXPECT_EQ(old.deviceType, DeviceType::unknown);
    // The text had "AB": a fingerprint is brought to lower case when it is read.
    EXPECT_EQ(old.fingerprint, QStringLiteral("ab"));
}

TEST_F(FavoriteDevices, AFailedWriteKeepsTheListAndReachesTheCaller)
{
    dispatch(SaveFavoriteDeviceAction { device(QStringLiteral("A")) });
    // The store writes next to its file; a folder in the file's place makes the write fail.
    QFile::remove(m_path);
    ASSERT_TRUE(QDir().mkpath(m_path));
    // The failure must travel through the notifier's task to whoever dispatched the action, not be
    // swallowed on the way.
    EXPECT_ANY_THROW(dispatch(SaveFavoriteDeviceAction { device(QStringLiteral("B")) }));
    // B must not show in the list, because it was not saved and would be gone after a restart.
    EXPECT_EQ(aliases(m_notifier->state()), (QStringList { "A" }));
    // Takes away the folder made in place of the file, so that it does not stay behind in the test
    // folder.
    QDir(m_path).removeRecursively();
}

TEST_F(FavoriteDevices, AResetKeepsTheRunningListAndLeavesNoneForTheNextStart)
{
    dispatch(SaveFavoriteDeviceAction { device(QStringLiteral("A")) });
    // Dispatched but not yet waited for, so the reset below comes while this save is still
    // unfinished.
    QCoro::Task<void> pairing
        = m_notifier->dispatch(SaveFavoriteDeviceAction { device(QStringLiteral("B")) });
    runVoidTask(m_persistence->resetAllData());
    // The save overtaken by the reset must still end without an exception, and B stays in the
    // running list.
    runVoidTask(std::move(pairing));
    EXPECT_TRUE(m_notifier->findByFingerprint(QStringLiteral("fp-a")).has_value());
    // Changes after the reset hold for the rest of the run.
    EXPECT_NO_THROW(dispatch(SaveFavoriteDeviceAction { device(QStringLiteral("C")) }));
    EXPECT_NO_THROW(dispatch(RemoveFavoriteDeviceAction { QStringLiteral("fp-a") }));
    // B and C are held in memory alone from here on, and A was removed after the reset.
    EXPECT_EQ(aliases(m_notifier->state()), (QStringList { "B", "C" }));
    // Waits for the outstanding writes, so that reopening sees the final file rather than one from
    // before the last write.
    runVoidTask(m_persistence->store().finishWrites());
    reopen();
    // Had a change after the reset been written, it would bring devices back at the next start.
    EXPECT_TRUE(m_notifier->state().isEmpty());
}

TEST_F(FavoriteDevices, StoredTextsThatDoNotDecodeAreWrittenBackAsTheyStood)
{
    // The same text form the notifier stores, so this entry is sure to decode.
    const QString valid = QString::fromUtf8(toJsonText(device(QStringLiteral("A"))));
    // Of a newer version: another shape, or a required member missing; the last one states
    // the fingerprint of a device paired again below.
    const QStringList undecodable
        = { QStringLiteral("not json"), QStringLiteral(R"({"id":"2","fingerprint":"fp-x","future":{"a":1}})"),
              QStringLiteral(R"({"id":"3","fingerprint":"FP-B"})") };
    runVoidTask(m_persistence->store().writeStringList(
        QStringLiteral("devices"), QStringList { valid } + undecodable));
    reopen();
    EXPECT_EQ(aliases(m_notifier->state()), (QStringList { "A" }));

    dispatch(SaveFavoriteDeviceAction { device(QStringLiteral("C")) });
    // A and C plus the three texts that were not understood. The decoded entries come first, so
    // the others start at index 2.
    ASSERT_EQ(stored().size(), 5);
    EXPECT_EQ(stored().mid(2), undecodable);
    // Saving B replaces the third undecodable text as well, because that one states the
    // fingerprint "FP-B", which differs only in letter case. Kept, it would be a second record of
    // the same device.
    dispatch(SaveFavoriteDeviceAction { device(QStringLiteral("B")) });
    dispatch(RemoveFavoriteDeviceAction { QStringLiteral("fp-a") });
    reopen();
    EXPECT_EQ(aliases(m_notifier->state()), (QStringList { "C", "B" }));
    // C and B fill the first two places, and the two texts that do not concern B follow in their
    // old order.
    EXPECT_EQ(stored().mid(2), undecodable.mid(0, 2));
}

TEST_F(FavoriteDevices, OneElementThatIsNoTextHidesNoPairing)
{
    const QString a = QString::fromUtf8(toJsonText(device(QStringLiteral("A"))));
    const QString b = QString::fromUtf8(toJsonText(device(QStringLiteral("B"))));
    QFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Written by hand because writeStringList takes strings and could not put the number 42 into
    // the list. Each device is JSON text wrapped once more as a JSON string, which is what the
    // outer toJsonText calls do.
    file.write(R"({"devices":{"kind":"stringList","value":[)" + JsonValue(a).toJsonText() + ",42,"
        + JsonValue(b).toJsonText() + "]}}");
    // Closing flushes the buffered bytes, so the store opened next reads the complete file.
    file.close();
    reopen();
    // The number is skipped on its own; a reader that gave up on the whole list would lose both
    // pairings.
    EXPECT_EQ(aliases(m_notifier->state()), (QStringList { "A", "B" }));
    EXPECT_TRUE(m_notifier->findById(QStringLiteral("id-B")).has_value());

    // A hello's new name is stored, and neither it nor the next pairing writes over the rest.
    dispatch(UpdateFavoriteAddressAction {
        QStringLiteral("fp-B"), QStringLiteral("B2"), QStringLiteral("10.0.0.1"), 41288 });
    dispatch(SaveFavoriteDeviceAction { device(QStringLiteral("C")) });
    reopen();
    EXPECT_EQ(aliases(m_notifier->state()), (QStringList { "A", "B2", "C" }));
    // Read as plain JSON, since a list of strings could not show whether the number survived.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<JsonValue> saved = JsonValue::parse(file.readAll());
    ASSERT_TRUE(saved);
    // Points into the parsed value above, which has to stay alive while it is used.
    const JsonValue* devices = saved->member(u"devices")->member(u"value");
    // Three devices and the number, which now stands behind them instead of between them.
    ASSERT_EQ(devices->toArray().size(), 4);
    EXPECT_EQ(devices->toArray()[3], JsonValue(42));
}

TEST_F(FavoriteDevices, AnEntryOfANewerVersionKeepsWhatThisVersionDoesNotKnow)
{
    // Holds a device type and a "trust" member that are unknown here, and leaves out allowWrite
    // and hideDevice. All of this must outlast a change to the entry.
    const QString newer = QStringLiteral(
        R"({"id":"n1","fingerprint":"fp-n","ip":"10.0.0.5","port":41288,"alias":"Fridge",)"
        R"("deviceType":"toaster","deviceModel":null,"pairId":"p","trust":{"level":2},"allowRead":true})");
    // The same entry under another fingerprint and id. replace works in place, so it is done on a
    // copy.
    const QString untouched = QString(newer)
                                  .replace(QStringLiteral("fp-n"), QStringLiteral("fp-m"))
                                  .replace(QStringLiteral("n1"), QStringLiteral("m1"));
    runVoidTask(m_persistence->store().writeStringList(QStringLiteral("devices"), { newer, untouched }));
    reopen();
    ASSERT_EQ(m_notifier->state().size(), 2);
    // The list shows the type as unknown, but the stored text must go on saying "toaster".
    EXPECT_EQ(m_notifier->state()[0].deviceType, DeviceType::unknown);

    // Another device's change writes both back as they were read.
    dispatch(SaveFavoriteDeviceAction { device(QStringLiteral("A")) });
    // Compared as text, so even the order of the members and the absence of the optional ones must
    // be kept.
    EXPECT_EQ(stored().mid(0, 2), (QStringList { newer, untouched }));
    // Its own change is written over what was read: the new name, and the rest as it was.
    dispatch(UpdateFavoriteAddressAction {
        QStringLiteral("fp-n"), QStringLiteral("Fridge 2"), QStringLiteral("10.0.0.6"), 41288 });
    // Apart from the new address and name the text is the old one: "toaster" and "trust" are still
    // there, and no defaults have been added for the missing members.
    EXPECT_EQ(stored()[0],
        QString(newer)
            .replace(QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6"))
            .replace(QStringLiteral("Fridge"), QStringLiteral("Fridge 2")));
    EXPECT_EQ(stored()[1], untouched);
    reopen();
    EXPECT_EQ(m_notifier->state()[0].alias, QStringLiteral("Fridge 2"));
    // Paired again, it is a new entry: what the old one held goes.
    dispatch(SaveFavoriteDeviceAction {
        device(QStringLiteral("n")).with(&FavoriteDevice::id, QStringLiteral("n2")) });
    // Saving is different from updating: the text is now the plain encoding of the new entry, so
    // "trust" is gone. The shared fingerprint keeps it at index 0.
    EXPECT_EQ(stored()[0], QString::fromUtf8(toJsonText(m_notifier->state()[0])));
}

TEST_F(FavoriteDevices, TheNumbersOfAnEntrysUnknownMembersKeepTheirTextWhenTheEntryChanges)
{
    // The weight 1.50 is the telling one: read as a number and written anew it would come out as
    // 1.5.
    const QString newer
        = QStringLiteral(R"({"id":"n1","fingerprint":"fp-n","ip":"10.0.0.5","port":41288,"alias":"Fridge",)"
                         R"("deviceType":"linux","deviceModel":null,"pairId":"p","limits":)")
        + QString::fromUtf8(objectOfRewrittenNumbers()) + QStringLiteral(R"(,"weight":1.50})");
    runVoidTask(m_persistence->store().writeStringList(QStringLiteral("devices"), { newer }));
    reopen();
    // Changes the address alone, which is enough to have the entry's text built again.
    dispatch(UpdateFavoriteAddressAction {
        QStringLiteral("fp-n"), QStringLiteral("Fridge"), QStringLiteral("10.0.0.6"), 41288 });
    reopen();
    ASSERT_EQ(m_notifier->state().size(), 1);
    EXPECT_EQ(m_notifier->state()[0].ip, QStringLiteral("10.0.0.6"));
    // The old text with one replacement is the expected one, so the members that are not
    // understood must return character for character.
    EXPECT_EQ(stored(),
        QStringList { QString(newer).replace(QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6")) });
}

TEST_F(FavoriteDevices, AStoredValueOfAnotherKindReadsAsNoDevices)
{
    // A single string under the key that should hold a list. Its text looks like an empty list,
    // but the kind is wrong all the same.
    runVoidTask(m_persistence->store().writeString(QStringLiteral("devices"), QStringLiteral("[]")));
    // Has to exist before the reopening, during which the message is logged.
    CapturedLog log;
    reopen();
    EXPECT_TRUE(m_notifier->state().isEmpty());
    EXPECT_TRUE(log.text().contains(QStringLiteral("Using the default of preference devices")));
    // The value of the wrong kind must not block later saves: a proper list takes its place.
    dispatch(SaveFavoriteDeviceAction { device(QStringLiteral("A")) });
    reopen();
    EXPECT_EQ(aliases(m_notifier->state()), (QStringList { "A" }));
}

TEST(NewFavoriteRights, TakesOverTheExistingEntryOrTheDefaults)
{
    const FavoriteDevice candidate = device(QStringLiteral("N"));
    // The write right is left at its default of true, so the cases can tell it apart from a
    // default that denies writing.
    const FavoriteDevice existing = device(QStringLiteral("N"))
                                        .with(&FavoriteDevice::allowRead, false)
                                        .with(&FavoriteDevice::hideDevice, true)
                                        .with(&FavoriteDevice::editedAlias, QStringLiteral("Kept"));
    // Without an existing entry, reading is allowed and writing follows the given default. An
    // existing entry brings its own rights, so write stays true in the third case although the
    // default is false. If canHost is false both rights are off, whatever the entry or the default
    // says, while hiding and the edited name are still taken over.
    const struct {
        std::optional<FavoriteDevice> existing;
        bool canHost;
        bool defaultAllowWrite;
        bool read, write, hide;
        std::optional<QString> edited;
    } cases[] = {
        { std::nullopt, true, true, true, true, false, std::nullopt },
        { std::nullopt, true, false, true, false, false, std::nullopt },
        { existing, true, false, false, true, true, QStringLiteral("Kept") },
        { existing, false, true, false, false, true, QStringLiteral("Kept") },
        { std::nullopt, false, true, false, false, false, std::nullopt },
    };
    for (const auto& c : cases) {
        // The candidate supplies the identity of the result; the rights, hiding and edited name
        // are worked out from the other arguments.
        const FavoriteDevice entry
            = withNewEntryRights(candidate, c.existing, c.canHost, c.defaultAllowWrite);
        EXPECT_EQ(entry.allowRead, c.read);
        EXPECT_EQ(entry.allowWrite, c.write);
        EXPECT_EQ(entry.hideDevice, c.hide);
        EXPECT_EQ(entry.editedAlias, c.edited);
        EXPECT_EQ(entry.id, candidate.id);
    }
}
