/*
 * Feeds TreeEventStream scripted bodies and checks how it turns lines of JSON into file entries or
 * a failure. ChunkedBody stands in for the network, drain pulls entries until the stream ends, and
 * read joins the two and folds the ending into an Outcome. A table row can thus state its chunks
 * and the paths or code expected from them, with no server involved.
 */
#include "core/records/mapping_error.h"
#include "support/await_task.h"
#include "transfers/api/remote_api_exception.h"
#include "transfers/api/tree_event_stream.h"

#include <deque>
#include <gtest/gtest.h>

namespace wendaro {
namespace {

using testing::runTask;

// A body that arrives in the given chunks, then ends or fails.
class ChunkedBody : public ByteStream {
public:
    explicit ChunkedBody(QList<QByteArray> chunks, std::optional<PeerHttpError> failure = std::nullopt)
        : m_chunks(chunks.begin(), chunks.end())
        , m_failure(std::move(failure))
    {
    }
    QCoro::Task<std::optional<QByteArray>> next() override
    {
        if (m_chunks.empty()) {
            // A failure takes the place of the regular end, so it is thrown only after all chunks
            // have been handed out.
            if (m_failure)
                throw *m_failure;
            co_return std::nullopt;
        }
        QByteArray chunk = m_chunks.front();
        m_chunks.pop_front();
        co_return chunk;
    }
    QCoro::Task<void> close() override { co_return; }

private:
    std::deque<QByteArray> m_chunks;
    std::optional<PeerHttpError> m_failure;
};

// The path goes in unescaped and no line end is added: the callers append a line feed, CR LF or
// nothing, as their case needs.
QByteArray fileLine(const QString& path)
{
    return R"({"type":"file","entry":{"rootId":"r","relativePath":")" + path.toUtf8()
        + R"(","name":"n","kind":"file","extension":""}})";
}

// When the stream throws, the paths gathered so far are lost with the coroutine, so a failing case
// has just its code or error type to check.
QCoro::Task<QStringList> drain(TreeEventStream& stream)
{
    QStringList paths;
    while (std::optional<FileEntryDto> entry = co_await stream.next())
        paths.append(entry->relativePath);
    co_return paths;
}

// How one read ended. An empty code with mappingError false is a regular end, and only then are
// the paths filled.
struct Outcome {
    QStringList paths;
    QString code; // of a RemoteApiException
    bool mappingError = false;
};

Outcome read(QList<QByteArray> chunks, CancelTokenPtr cancel = {}, std::optional<PeerHttpError> failure = {})
{
    // The two kinds of failure caught below become data; an exception of another type leaves this
    // function and fails the test.
    TreeEventStream stream(std::make_unique<ChunkedBody>(chunks, failure), cancel);
    Outcome outcome;
    try {
        outcome.paths = runTask(drain(stream));
    } catch (const RemoteApiException& error) {
        outcome.code = error.code();
    } catch (const MappingError&) {
        outcome.mappingError = true;
    }
    return outcome;
}

TEST(TreeEventStream, ReadsFileLinesUntilTheEndAndChecksTheDoneLine)
{
    const QByteArray done = R"({"type":"done"})";
    struct Case {
        const char* name;
        QList<QByteArray> chunks;
        QStringList paths;
        QString code;
    };
    // The second row cuts one line after 10 bytes and parts the CR from the LF of another; blank
    // lines between them are skipped. A last line needs no line feed, as "late" shows. Without a
    // done line the tree counts as incomplete, although both entries could be read.
    const Case cases[] = {
        { "two files and done", { fileLine("a") + "\n" + fileLine("b") + "\n" + done + "\n" }, { "a", "b" },
            {} },
        { "lines split across chunks, CR LF and blank lines",
            { fileLine("a").left(10), fileLine("a").mid(10) + "\r\n\r\n  \n" + fileLine("b") + "\r",
                "\n" + done },
            { "a", "b" }, {} },
        { "lines after done are still read", { done + "\n" + fileLine("late") }, { "late" }, {} },
        { "no done line", { fileLine("a") + "\n" + fileLine("b") + "\n" }, {}, "incomplete-tree" },
        { "error line with code",
            { fileLine("a") + "\n" + R"({"type":"error","code":"tree-failed","message":"m"})" }, {},
            "tree-failed" },
        { "error line without code", { R"({"type":"error"})" }, {}, "entry-unavailable" },
        { "file line without entry", { R"({"type":"file"})" }, {}, "invalid-tree-event" },
        { "unknown type", { R"({"type":"folder"})" }, {}, "invalid-tree-event" },
    };
    for (const Case& item : cases) {
        const Outcome outcome = read(item.chunks);
        EXPECT_EQ(outcome.code, item.code) << item.name;
        // A MappingError leaves the code empty as well, but it still fails the row: each row
        // without a code expects at least one path, and the outcome would have none.
        if (item.code.isEmpty()) {
            EXPECT_EQ(outcome.paths, item.paths) << item.name;
        }
    }
}

TEST(TreeEventStream, MessagesOfItsOwnFailures)
{
    // The error line brings neither a code nor a message, so the text checked below is the
    // stream's own, and the details still read as an empty object.
    TreeEventStream stream(
        std::make_unique<ChunkedBody>(QList<QByteArray> { R"({"type":"error"})" }), nullptr);
    try {
        runTask(drain(stream));
        FAIL() << "no failure";
    } catch (const RemoteApiException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Directory is unavailable"));
        EXPECT_EQ(error.details().toJsonText(), "{}");
    }
}

TEST(TreeEventStream, CanceledBodyEndsQuietlyAndBrokenLinesAreDecodingErrors)
{
    auto cancel = std::make_shared<CancelToken>();
    // Canceled before reading starts. The body then has no done line, yet the result is not
    // incomplete-tree: the entry that arrived is kept and the stream ends.
    cancel->cancel(QStringLiteral("Browser closed"));
    EXPECT_EQ(read({ fileLine("a") + "\n" }, cancel).paths, QStringList { "a" });

    EXPECT_TRUE(read({ "not json\n" }).mappingError);
    EXPECT_TRUE(read({ "[1]\n" }).mappingError);
    // The byte 0xff cannot occur in UTF-8, so the line is refused although it begins as a proper
    // done line.
    EXPECT_TRUE(read({ QByteArray("{\"type\":\"done\"}\xff\n") }).mappingError);

    // A failure of the request while the body streams is mapped like any other.
    const Outcome cut
        = read({ fileLine("a") + "\n" }, {}, PeerHttpError(PeerFailure::receiveTimeout, "timed out"));
    // The done line is missing here too, but the time-out decides the code and not
    // incomplete-tree.
    EXPECT_EQ(cut.code, QStringLiteral("network-error"));
}

} // namespace
} // namespace wendaro
