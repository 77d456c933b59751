/*
 * Plays drags and drops against a FileDropRegion, using real files in a folder per test, item
 * readers that answer, fail or stay silent, and timers on a clock moved by hand. performDrop only
 * starts the reading, so a test waits with processed() until the region is no longer busy and then
 * looks at the batches collected in drops. Where nothing should arrive, a test spins for 50 ms on
 * a condition that stays false, which gives stray work time to show up. Log lines are caught
 * through a global sink that the fixture has to remove again.
 */
#include "core/logging/logger.h"
#include "support/test_env.h"
#include "transfers/uploads/file_drop_region.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QMimeData>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// Timers that fire only when the test moves the clock.
class FakeDropTimers : public DropTimers {
public:
    struct Timer {
        qint64 due;
        std::function<void()> fire;
    };
    // The returned handle is the sole owner of the timer, since the list keeps just a weak
    // pointer. Dropping the handle cancels the timer, and a caller that ignores the result gets a
    // timer that does not fire.
    std::shared_ptr<void> start(int ms, std::function<void()> fire) override
    {
        auto timer = std::make_shared<Timer>(Timer { m_now + ms, std::move(fire) });
        m_timers.append(timer);
        return timer;
    }
    void advance(qint64 ms)
    {
        m_now += ms;
        // Loops over a copy because a callback may start another timer and so append to m_timers.
        // The callback is moved out before it runs, so a timer fires once even if the clock moves
        // on, and the locked pointer keeps the timer alive if its callback drops the handle.
        for (const std::weak_ptr<Timer>& weak : QList(m_timers))
            if (std::shared_ptr<Timer> timer = weak.lock(); timer && timer->due <= m_now && timer->fire)
                std::exchange(timer->fire, nullptr)();
    }

private:
    qint64 m_now = 0;
    QList<std::weak_ptr<Timer>> m_timers;
};

// A dragged item whose URL the test hands over when it likes, or never.
class FakeReader : public DropItemReader {
public:
    // The modes later and never act the same inside request: both accept and stay silent. They
    // differ in what the test does afterwards with onValue.
    enum class Mode { atOnce, later, never, refuses, throws, fails };
    FakeReader(Mode mode, QUrl url = {})
        : mode(mode)
        , url(std::move(url))
    {
    }
    bool request(std::function<void(QUrl)> value, std::function<void(QString)> error) override
    {
        // Kept in every mode, so a test can deliver a value long after request has returned, even
        // one that comes too late.
        onValue = value;
        switch (mode) {
        case Mode::atOnce:
            value(url);
            return true;
        case Mode::refuses:
            return false;
        case Mode::throws:
            throw std::runtime_error("reader broke");
        case Mode::fails:
            error(QStringLiteral("no data"));
            return true;
        case Mode::later:
        case Mode::never:
            return true;
        }
        return true;
    }
    Mode mode;
    QUrl url;
    std::function<void(QUrl)> onValue;
};

struct FileDropRegionTest : ::testing::Test {
    FileDropRegionTest()
    {
        // The counter gives each fixture its own folder, so files left by one test cannot turn up
        // in the next.
        folder = testRoot() + QStringLiteral("/drop-") + QString::number(++counter);
        QDir().mkpath(folder + QStringLiteral("/folder"));
        // Both files hold five bytes, which is the size the order test expects. The data is
        // flushed when the QFile goes out of scope at the end of each round.
        for (const char* name : { "a.txt", "b.png" }) {
            QFile file(folder + QLatin1Char('/') + QLatin1String(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("12345");
        }
        // The sink is global and captures this fixture, so the destructor must clear it; otherwise
        // a later log line would write into a destroyed list.
        setLogSink([this](const QString& line) { logLines.append(line); });
        region->setOnDrop([this](QList<UploadSourceFilePtr> files) { drops.append(files); });
    }
    ~FileDropRegionTest() override { setLogSink(nullptr); }

    QUrl url(const QString& name) const { return QUrl::fromLocalFile(folder + QLatin1Char('/') + name); }
    int logged(const QString& text) const { return int(logLines.filter(text).size()); }
    bool processed()
    {
        return spinUntil([&] { return !region->busy(); });
    }

    static inline int counter = 0;
    QString folder;
    // Must stay declared above region, because members are initialised in declaration order and
    // region is built from timers.
    std::shared_ptr<FakeDropTimers> timers = std::make_shared<FakeDropTimers>();
    std::shared_ptr<FileDropRegion> region = makeFileDropRegion(timers);
    QList<QList<UploadSourceFilePtr>> drops;
    QStringList logLines;
};

QStringList namesOf(const QList<UploadSourceFilePtr>& files)
{
    QStringList names;
    for (const UploadSourceFilePtr& file : files)
        names.append(file->name());
    return names;
}

TEST_F(FileDropRegionTest, KeepsTheDraggedOrderAndSkipsFoldersMissingPathsAndUnreadableItems)
{
    DragSession session;
    // The good files stand at the two ends and in reverse alphabetical order, so the result shows
    // that the dragged order is kept, not a sorted one. Between them come six entries that yield
    // no file: a folder, a null reader, a missing path and three readers that refuse, throw or
    // report an error.
    session.items = { std::make_shared<FakeReader>(FakeReader::Mode::atOnce, url("b.png")),
        std::make_shared<FakeReader>(FakeReader::Mode::atOnce, url("folder")), nullptr,
        std::make_shared<FakeReader>(FakeReader::Mode::atOnce, url("gone.txt")),
        std::make_shared<FakeReader>(FakeReader::Mode::refuses),
        std::make_shared<FakeReader>(FakeReader::Mode::throws),
        std::make_shared<FakeReader>(FakeReader::Mode::fails),
        std::make_shared<FakeReader>(FakeReader::Mode::atOnce, url("a.txt")) };
    region->dragEnter(session);
    EXPECT_TRUE(region->hovering());
    region->performDrop(session);
    EXPECT_FALSE(region->hovering());
    EXPECT_TRUE(region->busy());
    EXPECT_FALSE(region->canAccept(session)); // a second drop waits for the first
    ASSERT_TRUE(processed());
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(namesOf(drops[0]), (QStringList { "b.png", "a.txt" }));
    EXPECT_EQ(drops[0][0]->size(), 5);
    EXPECT_EQ(drops[0][0]->mimeType(), QStringLiteral("image/png"));
    EXPECT_EQ(logged("Could not request a dropped file URI"), 1);
    EXPECT_EQ(logged("Could not read a dropped file URI"), 1);
    // Six entries are skipped but two lines are logged in all, so most skips are silent. A new log
    // line on one of those paths would break this count.
    EXPECT_EQ(logged("[UploadFileDropRegion]"), 2);
}

TEST_F(FileDropRegionTest, AnItemThatNeverAnswersIsGivenUpAfterTenSecondsAndItsLateValueIgnored)
{
    auto silent = std::make_shared<FakeReader>(FakeReader::Mode::never);
    auto later = std::make_shared<FakeReader>(FakeReader::Mode::later, url("b.png"));
    DragSession session;
    session.items = { std::make_shared<FakeReader>(FakeReader::Mode::atOnce, url("a.txt")), silent, later };
    region->performDrop(session);
    // Answered within the limit but behind the silent item in the list, so its file has to wait
    // until the silent one is settled.
    later->onValue(later->url);
    // One millisecond short of the limit: at 9,999 the drop must still be pending, and the single
    // step to 10,000 below ends it.
    timers->advance(9'999);
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(drops.isEmpty());
    EXPECT_TRUE(region->busy());
    timers->advance(1);
    ASSERT_TRUE(processed());
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(namesOf(drops[0]), (QStringList { "a.txt", "b.png" }));
    EXPECT_EQ(logged("Timed out while reading a dropped file URI"), 1);

    // The reader's callback is still callable after the timeout. Neither this value nor another 20
    // seconds on the clock may produce a second batch or a second log line.
    silent->onValue(url("a.txt")); // too late: settled already
    timers->advance(20'000);
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(drops.size(), 1);
    EXPECT_EQ(logged("Timed out while reading a dropped file URI"), 1);
}

TEST_F(FileDropRegionTest, RefusesOwnDragsAndDisabledStatesAndCallsNothingForAnEmptyDrop)
{
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls({ url("a.txt") });
    // The marker type alone turns this into the application's own drag; the URL beside it is an
    // ordinary local file that would be accepted without it.
    mime->setData(QString::fromLatin1(kLocalDragMimeType), "1");
    const DragSession own = dragSessionFromMimeData(*mime);
    EXPECT_FALSE(region->dragOver(own));
    region->dragEnter(own);
    EXPECT_FALSE(region->hovering());
    region->performDrop(own);
    EXPECT_FALSE(region->busy());

    DragSession foreign;
    foreign.items = { std::make_shared<FakeReader>(FakeReader::Mode::atOnce, url("a.txt")) };
    region->dragEnter(foreign);
    EXPECT_TRUE(region->hovering());
    region->setEnabled(false); // disabling while hovering removes the overlay
    EXPECT_FALSE(region->hovering());
    EXPECT_FALSE(region->dragOver(foreign));
    // Enabled again because the last part needs a drop that is accepted and read but yields no
    // file. Then the drop callback is not called at all, rather than called with an empty list.
    region->setEnabled(true);

    DragSession unreadable;
    unreadable.items = { std::make_shared<FakeReader>(FakeReader::Mode::atOnce, url("folder")) };
    region->performDrop(unreadable);
    ASSERT_TRUE(processed());
    EXPECT_TRUE(drops.isEmpty());
}

TEST_F(FileDropRegionTest, ADragWithoutFileUrlsIsRefused)
{
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
    };
    const Case cases[] = {
        { "text only", [](QMimeData& data) { data.setText(QStringLiteral("a.txt")); } },
        { "a web link",
            [](QMimeData& data) {
                data.setUrls({ QUrl(QStringLiteral("https://example.invalid/a.txt")) });
            } },
        { "an image", [](QMimeData& data) { data.setData(QStringLiteral("image/png"), "png"); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        c.fill(data);
        const DragSession session = dragSessionFromMimeData(data);
        EXPECT_FALSE(region->dragOver(session));
        region->dragEnter(session);
        EXPECT_FALSE(region->hovering());
        // The drop is made although dragOver said no, because performDrop has to refuse such data
        // by itself and not rely on the caller having asked first.
        region->performDrop(session);
        EXPECT_FALSE(region->busy());
    }
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(drops.isEmpty());
}

TEST_F(FileDropRegionTest, ADropWhoseOwnerIsGoneReleasesTheFilesInsteadOfHandingThemOver)
{
    auto later = std::make_shared<FakeReader>(FakeReader::Mode::later, url("a.txt"));
    DragSession session;
    session.items = { later };
    region->performDrop(session);
    bool done = false;
    // Connected before dispose and before the value arrives. The region still signals the end of
    // the work after its owner has gone, and that signal is what the test waits for.
    QObject::connect(region.get(), &FileDropRegion::dropProcessed, [&] { done = true; });
    // The owner leaves while the item is still unanswered, so the value delivered next meets a
    // region that no longer has anyone to hand files to.
    region->dispose();
    later->onValue(later->url);
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_TRUE(drops.isEmpty());
}

TEST_F(FileDropRegionTest, DesktopDragDataGivesOneReaderPerUrl)
{
    auto mime = std::make_unique<QMimeData>();
    // The web link sits between two local files, so it must be passed over without ending the
    // reading or disturbing the order of the rest.
    mime->setUrls({ url("a.txt"), QUrl(QStringLiteral("https://example.invalid/x")), url("b.png") });
    const DragSession session = dragSessionFromMimeData(*mime);
    EXPECT_FALSE(session.carriesLocalData);
    region->performDrop(session);
    ASSERT_TRUE(processed());
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(namesOf(drops[0]), (QStringList { "a.txt", "b.png" }));
}

} // namespace
} // namespace wendaro
