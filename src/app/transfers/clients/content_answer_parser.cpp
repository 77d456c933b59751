/*
 * Turns the bytes of an HTTP answer into status, fields, framing and decoded chunks, through a
 * Beast parser whose callbacks write into the owning object. feedHead is repeated until the head
 * is done and then settles how the body ends; only a chunked body goes on to feedChunked. Each
 * feed reports how much input it took, and an error kept in m_error stops both.
 */
#include "transfers/clients/content_answer_parser.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <limits>

namespace wendaro {

namespace http = boost::beast::http;
using boost::beast::string_view;

namespace {

// Copies, because the view points into input the caller may discard after the feed.
QByteArray bytesOf(string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace

struct ContentAnswerParser::State : http::basic_parser<false> {
    explicit State(ContentAnswerParser& owner)
        : m_owner(owner)
    {
        // The body's size is the caller's business (a download may be any size).
        body_limit(std::numeric_limits<std::uint64_t>::max());
        // Stops the parser right after the head, so feedHead leaves body bytes to the caller.
        eager(false);
    }

    void on_request_impl(http::verb, string_view, string_view, int, boost::system::error_code&) override { }
    void on_response_impl(int code, string_view, int, boost::system::error_code&) override
    {
        m_owner.m_status = code;
        // Drops the fields of an interim answer, which would otherwise mix with those of the final
        // one.
        m_owner.m_fields.clear();
    }
    void on_field_impl(http::field, string_view name, string_view value, boost::system::error_code&) override
    {
        m_owner.m_fields.append({ bytesOf(name), bytesOf(value) });
    }
    void on_header_impl(boost::system::error_code&) override { }
    void on_body_init_impl(const boost::optional<std::uint64_t>&, boost::system::error_code&) override { }
    std::size_t on_body_impl(string_view body, boost::system::error_code&) override
    {
        if (m_out)
            m_out->append(body.data(), qsizetype(body.size()));
        return body.size();
    }
    void on_chunk_header_impl(std::uint64_t, string_view, boost::system::error_code&) override { }
    std::size_t on_chunk_body_impl(std::uint64_t, string_view body, boost::system::error_code& error) override
    {
        return on_body_impl(body, error);
    }
    void on_finish_impl(boost::system::error_code&) override { }

    ContentAnswerParser& m_owner;
    QByteArray* m_out = nullptr;
};

ContentAnswerParser::ContentAnswerParser()
    : m_state(std::make_unique<State>(*this))
{
}

ContentAnswerParser::~ContentAnswerParser() = default;

qsizetype ContentAnswerParser::feedHead(QByteArrayView input)
{
    if (m_headDone || failed())
        return 0;
    boost::system::error_code error;
    const auto consumed
        = qsizetype(m_state->put(boost::asio::buffer(input.data(), size_t(input.size())), error));
    if (error == http::error::need_more)
        return consumed;
    if (error) {
        m_error = QString::fromStdString(error.message());
        return consumed;
    }
    if (!m_state->is_header_done())
        return consumed;
    // A parser reads one message, so a new one takes over. After 103 then 200, m_headDone is still
    // false and the next feedHead reads the 200.
    if (m_status >= 100 && m_status < 200) {
        // An interim answer: the real one follows on the same connection.
        m_state = std::make_unique<State>(*this);
        return consumed;
    }
    m_headDone = true;
    m_keepAlive = m_state->keep_alive();
    if (const auto length = m_state->content_length())
        m_contentLength = qint64(*length);
    // Asked first, as an answer without a body is already done here: Content-Length: 0 gives none,
    // with contentLength() 0, while 500 gives sized.
    if (m_state->is_done())
        m_framing = Framing::none;
    else if (m_state->chunked())
        m_framing = Framing::chunked;
    else if (m_contentLength)
        m_framing = Framing::sized;
    else
        m_framing = Framing::untilClose;
    // Lets one put run through several chunks instead of stopping after each step.
    m_state->eager(true);
    return consumed;
}

qsizetype ContentAnswerParser::feedChunked(QByteArrayView input, QByteArray& out)
{
    if (m_framing != Framing::chunked || m_state->is_done() || failed())
        return 0;
    m_state->m_out = &out;
    boost::system::error_code error;
    const auto consumed
        = qsizetype(m_state->put(boost::asio::buffer(input.data(), size_t(input.size())), error));
    // The buffer belongs to the caller, so no pointer to it outlives the call.
    m_state->m_out = nullptr;
    // need_more only means the input ends inside a chunk's framing; the caller offers the untaken
    // bytes again with more behind them.
    if (error && error != http::error::need_more)
        m_error = QString::fromStdString(error.message());
    return consumed;
}

bool ContentAnswerParser::isBodyDone() const
{
    // Stays false for sized and untilClose bodies, whose bytes never pass through the parser.
    return m_headDone && m_state->is_done();
}

std::optional<QByteArray> ContentAnswerParser::header(QByteArrayView name) const
{
    for (auto it = m_fields.crbegin(); it != m_fields.crend(); ++it)
        if (QByteArrayView(it->first).compare(name, Qt::CaseInsensitive) == 0)
            return it->second;
    return std::nullopt;
}

} // namespace wendaro
