/*
 * Runs the Recent tab's state against a provider container and checks what a view would see: rows,
 * chips, upload cards, signals, questions and snack bar messages. A test writes history, paired
 * devices, nearby devices or uploads into the container, and the tab picks the changes up from
 * there. Where the tab asks the user something, the fixture's navigator handler answers at once
 * from fields the test sets beforehand. Calls that would leave the tab end in recorders, whose
 * lists the tests compare. The chosen device lives outside the tab, so the fixture clears it
 * before each test.
 */
#include "core/paired/favorite_devices_notifier.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "hosting/uploads/active_uploads_notifier.h"
#include "screens/app/home_shell_state.h"
#include "screens/common/confirm_dialog.h"
#include "screens/common/home_tab_notifier.h"
#include "screens/recent/recent_entry_details.h"
#include "screens/recent/recent_tab_state.h"
#include "transfers/api/client_test_fixture.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// The phone is never paired in these tests, so its chip and rows carry the alias of its entry or
// upload. The office computer is the one that gets paired, and then its paired name wins.
const QString kOffice = QStringLiteral("office-fp");
const QString kPhone = QStringLiteral("phone-fp");

// The id is appended to the given path, so that path acts as the parent folder: "x/y" with the id
// "in.txt" gives "x/y/in.txt". All entries share one timestamp, which leaves the order of
// recording as the only thing that can put the newest row first.
RecentFileEntry recorded(const QString& id, RecentFileDirection direction, std::optional<QString> fingerprint,
    const QString& relativePath = QStringLiteral("docs/report.pdf"))
{
    RecentFileEntry entry;
    entry.id = id;
    entry.action = RecentFileAction::download;
    entry.direction = direction;
    entry.timestamp = QDateTime(QDate(2026, 3, 4), QTime(10, 30), Qt::UTC);
    entry.peerAlias
        = fingerprint ? QStringLiteral("Alias of ") + *fingerprint : QStringLiteral("This Device");
    entry.peerDeviceType = fingerprint ? DeviceType::windows : DeviceType::thisDevice;
    // The move comes last because the alias and the device type above still read the fingerprint.
    entry.peerFingerprint = std::move(fingerprint);
    entry.rootId = QStringLiteral("root-1");
    entry.rootDisplayName = QStringLiteral("Shared");
    entry.relativePath = relativePath + QLatin1Char('/') + id;
    entry.fileName = id;
    return entry;
}

Device nearbyDevice(const QString& fingerprint, const QString& alias)
{
    Device device;
    device.ip = QStringLiteral("10.1.1.") + QString::number(alias.size());
    device.port = 41288;
    device.fingerprint = fingerprint;
    device.alias = alias;
    device.deviceType = DeviceType::windows;
    return device;
}

// A file an incoming upload is receiving, as its first file "f1".
ActiveUploadFile receivingFile(const QString& name, qint64 size)
{
    ActiveUploadFile file;
    file.fileId = QStringLiteral("f1");
    file.name = name;
    file.size = size;
    file.status = ActiveUploadFileStatus::receiving;
    return file;
}

// A session that offers a single root. Entries made by recorded() lie in "root-1", so any other id
// here plays a device that no longer shares their folder.
BrowseSession sessionWithRoot(const QString& rootId)
{
    BrowseSession session;
    FileRootDto root;
    root.id = rootId;
    root.name = QStringLiteral("Shared");
    session.roots.append(root);
    return session;
}

// A Recent tab over a container of its own, with the navigator's questions answered from a
// script and the sessions, the file browser and the upload cancel replaced by recorders.
class RecentTabTest : public ::testing::Test {
protected:
    RecentTabTest()
        : m_container({ persistenceProvider.overrideWithValue(persistenceWithIdentity(clientSideIdentity())),
            deviceRawInfoProvider.overrideWithValue(
                std::make_shared<DeviceInfo>(DeviceInfo { DeviceType::linux, QStringLiteral("Box") })) })
    {
        // The choice outlives a tab and so would also outlive a test; without this reset a test
        // could start with the device filter of the one before.
        historyDeviceSelection() = {};
        // The handler runs inside the opening of the route, so a question is normally answered
        // before the code that opened it goes on to wait. Routes are told apart by the type of
        // their state, and a route of any other kind is only noted and stays open.
        QObject::connect(&m_navigator, &AppNavigator::routeOpened, [this](AppRoute* route) {
            routes.append(route->view());
            if (auto* confirm = qobject_cast<ConfirmDialogState*>(route->state())) {
                questions.append(confirm->title());
                openQuestion = route;
                if (leaveQuestionsOpen)
                    return;
                // Three outcomes are possible: true and false answer the question, while an empty
                // value dismisses the route without an answer, as when the user closes the dialog.
                if (confirmAnswer)
                    confirm->answer(*confirmAnswer);
                else
                    route->dismiss(true);
            } else if (auto* details = qobject_cast<RecentEntryDetailsState*>(route->state())) {
                // The texts are read before the sheet is closed or left through its folder row, in
                // the order folder, peer, action line.
                detailTexts = { details->folderPath(), details->peerName(), details->actionLine() };
                if (openFolderFromDetails)
                    details->openFolder();
                else
                    route->dismiss(true);
            }
        });
    }
    // The recorder lists are declared after m_tab and would be destroyed before it. Dropping the
    // tab here lets it go while everything its services reach is still alive.
    ~RecentTabTest() override { m_tab.reset(); }

    ProviderContainer& container() { return m_container; }
    // Waits until the entry is stored, so a test can look at the rows on its next line.
    void record(const RecentFileEntry& entry)
    {
        runVoidTask(container().read(recentFilesProvider).addRecentEntry(entry));
    }
    // The id is derived from the fingerprint, so pairing the same fingerprint again saves the same
    // device under a new name instead of adding a second one. The tests use this to rename a
    // device.
    void pair(const QString& fingerprint, const QString& alias, std::optional<QString> editedAlias = {})
    {
        FavoriteDevice device;
        device.id = fingerprint + QStringLiteral("-id");
        device.fingerprint = fingerprint;
        device.alias = alias;
        device.editedAlias = std::move(editedAlias);
        device.deviceType = DeviceType::windows;
        device.pairId = QStringLiteral("pair");
        const FavoriteDeviceAction save = SaveFavoriteDeviceAction { device };
        runVoidTask(container().read(favoriteDevicesProvider).dispatch(save));
    }
    // Makes the tab on first use. What was recorded before that call is there from the start, and
    // what comes later reaches the tab as a change, so the place of the first call matters to
    // tests that count signals. After dropTab() the next call builds a new tab over the same
    // container.
    RecentTabState& tab()
    {
        if (!m_tab) {
            RecentTabState::Services services;
            services.container = &m_container;
            services.navigator = &m_navigator;
            services.snackBar = &m_snackBar;
            // Notes the number of roots, the root id and the folder, parted by spaces. A file
            // directly in its root has an empty folder, so its record ends in a space: "1 root-1
            // ".
            services.pushFileBrowser
                = [this](BrowseSession session, QString rootId, QString folder) -> QCoro::Task<void> {
                pushed.append(QString::number(session.roots.size()) + QLatin1Char(' ') + rootId
                    + QLatin1Char(' ') + folder);
                co_return;
            };
            services.openLocalSession = [this]() -> QCoro::Task<BrowseSession> {
                ++localSessions;
                co_return sessionWithRoot(QStringLiteral("root-1"));
            };
            // The address is noted before the outcome is decided, so a connection that gives no
            // session is counted too.
            services.connectDevice = [this](Device device) -> QCoro::Task<std::optional<BrowseSession>> {
                connected.append(device.ip);
                if (!connectGives)
                    co_return std::nullopt;
                co_return sessionWithRoot(*connectGives);
            };
            // Only the request is noted. The upload stays in the container and its card stays on
            // the tab, so a test can ask about the same upload several times.
            services.cancelUpload = [this](QString sessionId) -> QCoro::Task<bool> {
                canceled.append(sessionId);
                co_return true;
            };
            m_tab = std::make_unique<RecentTabState>(std::move(services));
        }
        return *m_tab;
    }
    void dropTab() { m_tab.reset(); }
    QStringList rowNames()
    {
        QStringList names;
        for (const RecentEntryRow& row : tab().entries()->rows())
            names.append(row.entry.fileName);
        return names;
    }
    // The position of a name in this list is the index that selectHistoryDevice() takes. The
    // all-devices chip is not a group and is missing here; its index is -1.
    QStringList chipNames()
    {
        QStringList names;
        for (const RecentDeviceGroup& group : tab().groups())
            names.append(group.name);
        return names;
    }

    ProviderContainer m_container;
    AppNavigator m_navigator;
    SnackBarService m_snackBar;
    std::unique_ptr<RecentTabState> m_tab;
    std::optional<bool> confirmAnswer = true;
    bool leaveQuestionsOpen = false; // the person has not answered yet
    // Turns null by itself when the route is destroyed, so a test can look at it after the
    // question has closed.
    QPointer<AppRoute> openQuestion; // the last question asked
    bool openFolderFromDetails = false;
    // The id of the root that a connected device offers; empty means the connection gives no
    // session.
    std::optional<QString> connectGives = QStringLiteral("root-1");
    QStringList routes;
    QStringList questions;
    QStringList detailTexts;
    QStringList pushed;
    QStringList connected;
    QStringList canceled;
    int localSessions = 0;
};

// Follows one history as it grows from nothing to one device, then to three and four, and shrinks
// again. The steps build on each other: the kept choice at the end is the one made by the chip
// clicks in the middle.
TEST_F(RecentTabTest, ChipsFilterTheRowsAndTheChosenOneSurvivesTheTab)
{
    // The all-devices chip is shown without any device and again from two devices on, but not with
    // exactly one, where it would say the same as that device's own chip.
    EXPECT_TRUE(tab().showEmpty());
    EXPECT_TRUE(tab().showAllChip());
    EXPECT_EQ(tab().allChipLabel(), QStringLiteral("Start using Wendaro!"));
    EXPECT_FALSE(tab().canStartSelection());

    // A single device is chosen by itself, and with it the button clears only its entries.
    QSignalSpy filters(&tab(), &RecentTabState::deviceFilterChanged);
    record(recorded("a1", RecentFileDirection::incoming, kPhone));
    EXPECT_FALSE(tab().showAllChip());
    EXPECT_EQ(tab().selectedGroupIndex(), 0);
    ASSERT_FALSE(filters.isEmpty());
    // The signal carries the index, the name and the fingerprint of the chosen device.
    EXPECT_EQ(filters.last(), (QVariantList { 0, QStringLiteral("Alias of phone-fp"), kPhone }));

    // A second device brings the all-devices chip back and drops the lone choice; the paired
    // device goes first under its own name, this computer last.
    pair(kOffice, QStringLiteral("Office PC"), QStringLiteral("Office"));
    record(recorded("b1", RecentFileDirection::outgoing, kOffice));
    record(recorded("l1", RecentFileDirection::local, std::nullopt));
    record(recorded("a2", RecentFileDirection::incoming, kPhone));
    EXPECT_EQ(chipNames(), (QStringList { "Office", "Alias of phone-fp", "This Device" }));
    EXPECT_EQ(tab().selectedGroupIndex(), -1);
    EXPECT_EQ(tab().allChipLabel(), QStringLiteral("All"));
    // The row recorded last comes first, whichever device it belongs to.
    EXPECT_EQ(rowNames(), (QStringList { "a2", "l1", "b1", "a1" }));
    EXPECT_EQ(filters.last(), (QVariantList { -1, QString(), QString() }));
    // Without a chosen device the rows name their device; local rows have no arrow.
    EXPECT_TRUE(RecentEntriesModel::leadText(tab().entries()->rows()[2])
                    .startsWith(QStringLiteral("Office \u2022 \u2191 \u2022 ")));
    const QString localLead = RecentEntriesModel::leadText(tab().entries()->rows()[1]);
    EXPECT_TRUE(localLead.startsWith(QStringLiteral("This Device \u2022 ")));
    EXPECT_FALSE(
        localLead.contains(QStringLiteral("\u2191")) || localLead.contains(QStringLiteral("\u2193")));

    tab().selectHistoryDevice(1);
    EXPECT_EQ(rowNames(), (QStringList { "a2", "a1" }));
    EXPECT_FALSE(tab().entries()->rows()[0].showPeer);
    EXPECT_EQ(filters.last(), (QVariantList { 1, QStringLiteral("Alias of phone-fp"), kPhone }));
    tab().selectHistoryDevice(2);
    EXPECT_EQ(rowNames(), QStringList { "l1" });
    // This computer has no fingerprint, so the last value is empty here just as it is when no
    // device is chosen. The index tells the two apart: 2 here, -1 there.
    EXPECT_EQ(filters.last(), (QVariantList { 2, QStringLiteral("This Device"), QString() }));

    // A new tab finds the choice again, also where the group moved.
    dropTab();
    // Recorded while no tab exists; chipNames() below builds the new one. The unpaired tower
    // stands before the phone because its entry is newer, which pushes this computer from index 2
    // to 3, and the choice follows it by its missing id.
    record(recorded("c1", RecentFileDirection::incoming, QStringLiteral("tower-fp")));
    EXPECT_EQ(
        chipNames(), (QStringList { "Office", "Alias of tower-fp", "Alias of phone-fp", "This Device" }));
    EXPECT_EQ(tab().selectedGroupIndex(), 3);
    EXPECT_EQ(rowNames(), QStringList { "l1" });

    // The chosen device's rows all go: the filter returns to none.
    runVoidTask(container().read(recentFilesProvider).removeHistoryWhere([](const RecentFileEntry& entry) {
        return entry.direction == RecentFileDirection::local;
    }));
    EXPECT_EQ(tab().selectedGroupIndex(), -1);
    EXPECT_EQ(historyDeviceSelection(), HistoryDeviceSelection {});
    EXPECT_EQ(rowNames().size(), 4);
}

// The rows are changed where they change: a progress report or a change of the devices
// nearby tells the view nothing, a new entry comes in as one row, a removed one goes as one,
// a renamed device repaints its rows, and the list is never made anew.
TEST_F(RecentTabTest, TheRowsChangeInPlace)
{
    pair(kOffice, QStringLiteral("Office PC"));
    for (const char* id : { "e1", "e2", "e3" })
        record(recorded(id, RecentFileDirection::incoming, kPhone));
    record(recorded("o1", RecentFileDirection::outgoing, kOffice));
    // This call makes the tab, with the four entries already in place. The spies are attached
    // after it, so filling the list for the first time is not counted.
    RecentEntriesModel* rows = tab().entries();
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(rows, &QAbstractItemModel::rowsMoved);
    QSignalSpy repainted(rows, &QAbstractItemModel::dataChanged);
    QSignalSpy chips(&tab(), &RecentTabState::chipsChanged);
    QSignalSpy cards(&tab(), &RecentTabState::uploadsChanged);
    // The counts in a fixed order: resets, inserts, removals, moves, repaints, chips, cards. They
    // add up over the test and are never cleared.
    const auto told = [&] {
        return QList<qsizetype> { resets.size(), inserted.size(), removed.size(), moved.size(),
            repainted.size(), chips.size(), cards.size() };
    };

    const ActiveUploadFile file = receivingFile(QStringLiteral("big.iso"), 1000);
    ActiveUploadsNotifier& uploads = container().read(activeUploadsProvider);
    // The phone's chip was named "Alias of phone-fp" after its entries; the sender's alias changes
    // it to "Phone", and that is the one change of the chips.
    uploads.addActiveUpload({ file }, nearbyDevice(kPhone, "Phone"), "s1");
    EXPECT_EQ(told(), (QList<qsizetype> { 0, 0, 0, 0, 0, 1, 1 }))
        << "one card came, and the sender names its chip";
    // Twenty reports in steps of 50 reach 1000 of 1000 bytes. The counts stay as they were, and
    // the card's progress of 1.0 further down proves that the reports did arrive.
    for (int tick = 1; tick <= 20; ++tick)
        uploads.setUploadProgress(QStringLiteral("s1"), QStringLiteral("f1"), tick * 50);
    container().read(nearbyDevicesProvider).recordDevice(nearbyDevice(kOffice, "Office PC"));
    EXPECT_EQ(told(), (QList<qsizetype> { 0, 0, 0, 0, 0, 1, 1 }));
    EXPECT_DOUBLE_EQ(qobject_cast<TransferProgressCardState*>(tab().uploads()[0])->progress(), 1.0);

    record(recorded("n1", RecentFileDirection::incoming, kPhone));
    EXPECT_EQ(rowNames(), (QStringList { "n1", "o1", "e3", "e2", "e1" }));
    ASSERT_EQ(inserted.size(), 1);
    // The second argument of the signal is the first row concerned: 0 for the new entry at the
    // top, and later 2 for "e3", which stood behind "n1" and "o1".
    EXPECT_EQ(inserted.last().at(1).toInt(), 0);
    runVoidTask(container().read(recentFilesProvider).removeHistoryWhere([](const RecentFileEntry& entry) {
        return entry.id == QStringLiteral("e3");
    }));
    EXPECT_EQ(rowNames(), (QStringList { "n1", "o1", "e2", "e1" }));
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.last().at(1).toInt(), 2);
    // Pairing again with an edited name is the rename. The total of one repaint also shows that
    // the insert and the removal before it repainted no other row.
    pair(kOffice, QStringLiteral("Office PC"), QStringLiteral("Studio"));
    ASSERT_EQ(repainted.size(), 1) << "only the row done with the renamed device";
    EXPECT_EQ(repainted.last().at(0).toModelIndex().row(), 1);
    EXPECT_TRUE(
        rows->data(rows->index(1), RecentEntriesModel::EntryLeadRole).toString().startsWith("Studio"));
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(moved.size(), 0);
}

// Two devices each send an upload, but only the office computer has history. That makes the
// phone's chip a case where cards are shown and rows are not.
TEST_F(RecentTabTest, IncomingUploadsComeFirstAndAreCanceledOnlyWhenConfirmed)
{
    pair(kOffice, QStringLiteral("Office PC"));
    record(recorded("b1", RecentFileDirection::outgoing, kOffice));
    ActiveUploadFile file = receivingFile(QStringLiteral("photo.jpg"), 100);
    file.receivedBytes = 40;
    container().read(activeUploadsProvider).addActiveUpload({ file }, nearbyDevice(kPhone, "Phone"), "s1");
    // The sender calls itself "Renamed", yet the chip and the later question say "Office PC": the
    // paired name goes before the one sent along.
    container().read(activeUploadsProvider).addActiveUpload({ file }, nearbyDevice(kOffice, "Renamed"), "s2");
    EXPECT_EQ(chipNames(), (QStringList { "Office PC", "Phone" }));
    ASSERT_EQ(tab().uploads().size(), 2);
    EXPECT_FALSE(tab().showEmpty());

    // The phone has a card but no rows. One card is enough to keep the empty view away.
    tab().selectHistoryDevice(1);
    ASSERT_EQ(tab().uploads().size(), 1);
    auto* card = qobject_cast<TransferProgressCardState*>(tab().uploads()[0]);
    EXPECT_EQ(card->title(), QStringLiteral("Phone"));
    EXPECT_DOUBLE_EQ(card->progress(), 0.4);
    EXPECT_TRUE(rowNames().isEmpty());
    EXPECT_FALSE(tab().showEmpty());

    // A refusal and a closed dialog both count as no; the upload is canceled only on a clear yes.
    confirmAnswer = false;
    runVoidTask(tab().cancelIncomingUpload(QStringLiteral("s1")));
    EXPECT_TRUE(canceled.isEmpty());
    confirmAnswer = std::nullopt;
    runVoidTask(tab().cancelIncomingUpload(QStringLiteral("s1")));
    EXPECT_TRUE(canceled.isEmpty());
    confirmAnswer = true;
    // The card's own button gives no task to wait for, so the test spins until the request is
    // noted.
    card->cancel();
    ASSERT_TRUE(spinUntil([&] { return !canceled.isEmpty(); }));
    EXPECT_EQ(canceled, QStringList { "s1" });
    tab().selectHistoryDevice(0);
    runVoidTask(tab().cancelIncomingUpload(QStringLiteral("s2")));
    EXPECT_EQ(questions,
        (QStringList { "Cancel upload from Phone?", "Cancel upload from Phone?", "Cancel upload from Phone?",
            "Cancel upload from Office PC?" }));
}

// "Cancel upload from Phone?" asks about that upload: once it has ended (stored, failed,
// canceled by its sender or the server's stop) the question closes by itself and cancels
// nothing; another upload ending leaves it open.
TEST_F(RecentTabTest, TheCancelQuestionClosesByItselfWhenItsUploadEndsFirst)
{
    const ActiveUploadFile file = receivingFile(QStringLiteral("photo.jpg"), 100);
    ActiveUploadsNotifier& uploads = container().read(activeUploadsProvider);
    uploads.addActiveUpload({ file }, nearbyDevice(kPhone, "Phone"), "s1");
    uploads.addActiveUpload({ file }, nearbyDevice(kOffice, "Office PC"), "s2");
    leaveQuestionsOpen = true;
    // With the question left open the task cannot finish, so it is kept and waited for at the end.
    // The question is already on the screen when the call returns.
    auto asking = tab().cancelIncomingUpload(QStringLiteral("s1"));
    ASSERT_TRUE(openQuestion && openQuestion->shown());
    EXPECT_EQ(questions, QStringList { "Cancel upload from Phone?" });

    uploads.removeActiveUpload(QStringLiteral("s2"));
    // Lets queued work run first. Without it the check below could pass merely because a wrongly
    // started close had not been carried out yet.
    QCoreApplication::processEvents();
    ASSERT_TRUE(openQuestion);
    EXPECT_TRUE(openQuestion->shown());

    uploads.removeActiveUpload(QStringLiteral("s1"));
    // The route may be hidden or already destroyed, and either counts as closed.
    ASSERT_TRUE(spinUntil([&] { return !openQuestion || !openQuestion->shown(); }));
    // The task has to end without an answer from the test, and that end must not be taken for a
    // yes.
    runVoidTask(std::move(asking));
    EXPECT_TRUE(canceled.isEmpty());
}

TEST_F(RecentTabTest, TheSelectionModeStartsAndEndsAsTheUserWorks)
{
    for (const char* id : { "e1", "e2", "e3" })
        record(recorded(id, RecentFileDirection::incoming, kPhone));
    record(recorded("o1", RecentFileDirection::incoming, kOffice));
    QSignalSpy modes(&tab(), &RecentTabState::selectionModeChanged);
    // Answers the mode changes since the last call and forgets them, so each check covers just its
    // own step.
    const auto told = [&] {
        QList<bool> values;
        for (const QList<QVariant>& call : modes)
            values.append(call.at(0).toBool());
        modes.clear();
        return values;
    };

    tab().enterSelectionMode(QStringLiteral("e1"));
    tab().toggleEntrySelection(QStringLiteral("e2"));
    // Adding is not toggling: "e2" is already selected and stays so, which keeps the count at 2.
    tab().addToSelection(QStringLiteral("e2"));
    EXPECT_EQ(tab().shownSelectedCount(), 2);
    EXPECT_EQ(tab().shownTotalCount(), 4);
    EXPECT_FALSE(tab().canStartSelection());
    tab().toggleEntrySelection(QStringLiteral("e1"));
    tab().toggleEntrySelection(QStringLiteral("e2"));
    EXPECT_FALSE(tab().selectionMode());
    // The bar keeps its last numbers while it slides away.
    EXPECT_EQ(tab().shownSelectedCount(), 1);
    EXPECT_EQ(told(), (QList<bool> { true, false }));

    // Inverting a full selection ends the mode; inverting a partial one keeps it.
    tab().enterSelectionMode();
    // All four are selected, so inverting leaves none and the mode ends. With only "e1" selected,
    // the other three remain and it goes on.
    tab().selectAllEntries();
    EXPECT_EQ(tab().shownSelectedCount(), 4);
    tab().invertEntrySelection();
    EXPECT_FALSE(tab().selectionMode());
    tab().enterSelectionMode(QStringLiteral("e1"));
    tab().invertEntrySelection();
    EXPECT_EQ(tab().selectedIds(), (QSet<QString> { "e2", "e3", "o1" }));
    EXPECT_EQ(told(), (QList<bool> { true, false, true }));

    // Choosing a device chip ends it and empties the selection.
    tab().selectHistoryDevice(0);
    EXPECT_FALSE(tab().selectionMode());
    EXPECT_TRUE(tab().selectedIds().isEmpty());
    EXPECT_EQ(told(), QList<bool> { false });

    // Leaving the tab ends it; other tab changes do not.
    HomeTabNotifier& tabs = container().read(homeTabProvider);
    // Brings the Recent tab to the front first, so that the later change to the devices tab really
    // leaves it. Choosing the tab that is already open is no leaving.
    tabs.dispatch(HomeTabAction { HomeTab::recent });
    tab().enterSelectionMode(QStringLiteral("o1"));
    tabs.dispatch(HomeTabAction { HomeTab::recent });
    EXPECT_TRUE(tab().selectionMode());
    tabs.dispatch(HomeTabAction { HomeTab::devices });
    EXPECT_FALSE(tab().selectionMode());
    EXPECT_EQ(told(), (QList<bool> { true, false }));

    // A selected row that leaves the list ends the mode once the change is drawn.
    tab().enterSelectionMode(QStringLiteral("o1"));
    runVoidTask(container().read(recentFilesProvider).removeHistoryWhere([](const RecentFileEntry& entry) {
        return entry.id == QLatin1String("o1");
    }));
    // The mode need not be over when the removal returns, so the test gives it time.
    ASSERT_TRUE(spinUntil([&] { return !tab().selectionMode(); }));

    // A tab that goes while selecting tells the shell the mode ended.
    tab().enterSelectionMode(QStringLiteral("e1"));
    told();
    QObject listener;
    // Starts as true, so a false after the tab is gone can only come from a signal sent while it
    // was being destroyed.
    bool lastTold = true;
    QObject::connect(
        &tab(), &RecentTabState::selectionModeChanged, &listener, [&](bool active) { lastTold = active; });
    dropTab();
    EXPECT_FALSE(lastTold);
}

// Goes through the selection's delete with the question closed, with two entries, with one and
// with none, and then through the delete of a single row.
TEST_F(RecentTabTest, DeletingTheSelectionAsksFirstAndSaysHowManyWent)
{
    for (const char* id : { "e1", "e2", "e3" })
        record(recorded(id, RecentFileDirection::incoming, kPhone));
    tab().enterSelectionMode(QStringLiteral("e1"));
    tab().addToSelection(QStringLiteral("e2"));

    // Closing the question keeps the rows and also the selection, so the user can try again at
    // once.
    confirmAnswer = std::nullopt;
    runVoidTask(tab().deleteSelectedHistory());
    EXPECT_EQ(rowNames().size(), 3);
    EXPECT_TRUE(tab().selectionMode());

    confirmAnswer = true;
    runVoidTask(tab().deleteSelectedHistory());
    EXPECT_EQ(rowNames(), QStringList { "e3" });
    // The number appears in the message only when more than one entry went; deleting the single
    // "e3" below gives the text without it.
    EXPECT_EQ(m_snackBar.message(), QStringLiteral("(2) Deleted permanently"));
    EXPECT_FALSE(tab().selectionMode());
    EXPECT_EQ(questions, (QStringList { "Delete selected?", "Delete selected?" }));

    tab().enterSelectionMode(QStringLiteral("e3"));
    runVoidTask(tab().deleteSelectedHistory());
    EXPECT_EQ(m_snackBar.message(), QStringLiteral("Deleted permanently"));
    EXPECT_TRUE(tab().showEmpty());

    // Nothing selected: no question at all; a row's own delete asks nothing.
    tab().enterSelectionMode();
    runVoidTask(tab().deleteSelectedHistory());
    EXPECT_EQ(questions.size(), 3);
    record(recorded("r1", RecentFileDirection::incoming, kPhone));
    // There is no task to wait for here, so the test watches the rows until the entry is gone.
    tab().deleteEntry(QStringLiteral("r1"));
    ASSERT_TRUE(spinUntil([&] { return rowNames().isEmpty(); }));
    EXPECT_EQ(questions.size(), 3);
}

// Each case opens one entry's location and expects a pushed file browser, a message, or neither
// when the connection has already told the user.
TEST_F(RecentTabTest, AnEntryOpensItsFolderHereOnTheDeviceOrSaysWhyNot)
{
    // The office computer is paired and nearby, the far one is paired only, so the second cannot
    // be reached and is named in the message.
    pair(kOffice, QStringLiteral("Office PC"), QStringLiteral("Office"));
    pair(QStringLiteral("far-fp"), QStringLiteral("Far away"));
    container().read(nearbyDevicesProvider).recordDevice(nearbyDevice(kOffice, "Office PC"));
    QSignalSpy browseWanted(&tab(), &RecentTabState::openBrowse);

    struct Case {
        const char* name;
        RecentFileEntry entry;
        std::optional<QString> connectGives;
        QStringList pushed;
        QString message;
    };
    // Its path is "a/b/pics". The browser opens at "a/b", where the folder itself can be seen,
    // just as it would for a file.
    RecentFileEntry folder = recorded("pics", RecentFileDirection::outgoing, kOffice, "a/b");
    folder.isFolder = true;
    // The path is replaced because recorded() would put a folder before the name. With nothing
    // before it, the browser opens at the top of the root.
    RecentFileEntry atRoot = recorded("top.txt", RecentFileDirection::incoming, kPhone);
    atRoot.relativePath = QStringLiteral("top.txt");
    const Case cases[] = {
        { "incoming: this computer's roots at the parent folder",
            recorded("in.txt", RecentFileDirection::incoming, kPhone, "x/y"), {}, { "1 root-1 x/y" }, {} },
        { "local, in the root itself", atRoot, {}, { "1 root-1 " }, {} },
        { "outgoing to a paired nearby device; a folder opens its parent", folder, QStringLiteral("root-1"),
            { "1 root-1 a/b" }, {} },
        { "paired but not nearby", recorded("far.txt", RecentFileDirection::outgoing, "far-fp"), {}, {},
            "Far away is offline" },
        { "nearby but not paired", recorded("x.txt", RecentFileDirection::outgoing, kPhone), {}, {},
            "Alias of phone-fp is offline" },
        { "the root is gone on the device", recorded("gone.txt", RecentFileDirection::outgoing, kOffice),
            QStringLiteral("other-root"), {}, "This file, shared folder, or computer is unavailable." },
        { "no session: the connection told the user itself",
            recorded("none.txt", RecentFileDirection::outgoing, kOffice), std::nullopt, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pushed.clear();
        browseWanted.clear();
        // Closes the message of the case before, which would otherwise be read as this one's.
        m_snackBar.close();
        connectGives = c.connectGives;
        runVoidTask(tab().openRecentEntryLocation(c.entry));
        EXPECT_EQ(pushed, c.pushed);
        // The shell is asked to show the browser exactly when one is pushed, so a failed attempt
        // does not carry the user to another tab.
        EXPECT_EQ(browseWanted.size(), c.pushed.size());
        EXPECT_EQ(m_snackBar.visible() ? m_snackBar.message() : QString(), c.message);
    }
    // The two incoming cases use this computer's own session. The three connections are the
    // folder, the missing root and the missing session; the offline cases end before any
    // connection is tried.
    EXPECT_EQ(localSessions, 2);
    EXPECT_EQ(connected.size(), 3);
    // The address of "Office PC", whose alias has nine characters.
    EXPECT_TRUE(connected.contains(QStringLiteral("10.1.1.9")));
}

TEST_F(RecentTabTest, TheDetailsSheetOpensTheFolderOnlyFromItsFolderRow)
{
    pair(kOffice, QStringLiteral("Office PC"));
    container().read(nearbyDevicesProvider).recordDevice(nearbyDevice(kOffice, "Office PC"));
    // The entry carries the alias "Alias of office-fp", but the sheet names the paired device.
    // 1536 bytes are 1.5 times 1024 and show as 1.50 KB, and the count of 3 shows as a multiplier.
    RecentFileEntry entry = recorded("plan.pdf", RecentFileDirection::outgoing, kOffice, "a/b");
    entry.count = 3;
    entry.sizeBytes = 1536;
    record(entry);

    // Looks the entry up by its id, so it has to be recorded first. The script dismisses this
    // sheet, and nothing may be pushed.
    tab().showDetails(QStringLiteral("plan.pdf"));
    ASSERT_TRUE(spinUntil([&] { return !detailTexts.isEmpty(); }));
    EXPECT_EQ(detailTexts,
        (QStringList { "Shared\\a\\b", "Office PC", "Downloaded \u2022 \u00D73 \u2022 1.50 KB" }));
    EXPECT_TRUE(pushed.isEmpty());

    openFolderFromDetails = true;
    // This time the folder row is used, and the task runs until the file browser has been pushed.
    runVoidTask(tab().showRecentEntryDetails(tab().entries()->rows()[0].entry));
    EXPECT_EQ(pushed, QStringList { "1 root-1 a/b" });
    EXPECT_EQ(routes.count(QStringLiteral("RecentEntryDetails")), 2);
}

// Here the tab belongs to the shell and the fixture's own tab() is never called. The shell's
// button has to clear what is chosen in that tab, without the test passing the choice along.
TEST_F(RecentTabTest, TheShellsButtonClearsTheDeviceChosenInTheTab)
{
    record(recorded("p1", RecentFileDirection::incoming, kPhone));
    record(recorded("o1", RecentFileDirection::incoming, kOffice));
    record(recorded("l1", RecentFileDirection::local, std::nullopt));
    HomeShellState::Services services;
    services.container = &m_container;
    services.navigator = &m_navigator;
    services.snackBar = &m_snackBar;
    HomeShellState shell(std::move(services));
    shell.setHomeTab(int(HomeTab::recent));
    auto* recent = qobject_cast<RecentTabState*>(shell.tabState(int(HomeTab::recent)));
    ASSERT_NE(recent, nullptr);
    // Asking again must give the same tab; a second one would be a different object from the one
    // the test makes its choices in.
    EXPECT_EQ(shell.tabState(int(HomeTab::recent)), recent);

    // The two other devices come first, so this computer is at index 2. Clearing it leaves their
    // two entries.
    recent->selectHistoryDevice(2);
    runVoidTask(shell.clearHistoryAction());
    EXPECT_EQ(questions.last(), QStringLiteral("Clear History for This Device?"));
    EXPECT_EQ(m_snackBar.message(), QStringLiteral("History cleared for This Device"));
    EXPECT_EQ(container().read(recentFilesProvider).state().size(), 2);

    recent->selectHistoryDevice(0);
    // The name is copied before the clearing, because the group disappears together with its last
    // entry.
    const QString first = recent->groups().constFirst().name;
    runVoidTask(shell.clearHistoryAction());
    EXPECT_EQ(questions.last(), QStringLiteral("Clear History for ") + first + QStringLiteral("?"));
    ASSERT_EQ(container().read(recentFilesProvider).state().size(), 1);

    // One device left is chosen by itself; choosing all clears everything.
    EXPECT_EQ(recent->selectedGroupIndex(), 0);
    // With one group left, asking for -1 leads back to index 0, so the button still clears by
    // device and the message goes on with "for".
    recent->selectHistoryDevice(-1);
    EXPECT_EQ(recent->selectedGroupIndex(), 0);
    runVoidTask(shell.clearHistoryAction());
    EXPECT_EQ(m_snackBar.message().left(17), QStringLiteral("History cleared f"));
    EXPECT_TRUE(container().read(recentFilesProvider).state().isEmpty());
}

} // namespace
} // namespace wendaro
