// Boost.Beast stays in this file (and the client's answer parser), out of every header: its
// headers are heavy.
#include "hosting/http/request_parser.h"

#include "hosting/http/request_head_rules.h"

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <limits>
#include <QString>

namespace wendaro {

namespace http = boost::beast::http;

namespace {

// A head whose Content-Length the HTTP parser refused, taken apart again: its bytes without
// the Content-Length field, and why the length cannot frame a body.
struct UnreadableLength {
    QByteArray headWithoutLength;
    QByteArray value;
    RequestHead::LengthFault fault = RequestHead::LengthFault::none;
};

bool isDigits(QByteArrayView text)
{
    return !text.isEmpty()
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Looks at a whole head (through its empty line) whose Content-Length was refused. A single
// Content-Length that is no number, or a number past 64 bits, is a request like any other
// whose body cannot be read; two lengths, a list of them, or a length beside a
// Transfer-Encoding leave the end of the body in doubt and stay refused (nothing).
std::optional<UnreadableLength> takeApartUnreadableLength(QByteArrayView head)
{
    UnreadableLength result;
    int lengths = 0;
    qsizetype lineStart = 0;
    bool requestLine = true;
    while (lineStart < head.size()) {
        qsizetype lineEnd = head.indexOf(QByteArrayView("\r\n"), lineStart);
        lineEnd = lineEnd < 0 ? head.size() : lineEnd + 2;
        const QByteArrayView line = head.sliced(lineStart, lineEnd - lineStart);
        lineStart = lineEnd;
        const qsizetype colon = requestLine ? -1 : line.indexOf(':');
        requestLine = false;
        const QByteArrayView name = colon < 0 ? QByteArrayView() : line.first(colon).trimmed();
        if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
            return std::nullopt;
        }
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
            ++lengths;
            result.value = line.sliced(colon + 1).trimmed().toByteArray();
            continue;
        }
        result.headWithoutLength += line;
    }
    if (lengths != 1 || result.value.contains(',')) {
        return std::nullopt;
    }
    // The parser takes every plain decimal number that fits 64 bits.
    result.fault = isDigits(result.value) ? RequestHead::LengthFault::beyondRange
                                          : RequestHead::LengthFault::notANumber;
    return result;
}

using BeastParser = http::request_parser<http::buffer_body>;

std::unique_ptr<BeastParser> newBeastParser(quint32 headerLimit)
{
    auto parser = std::make_unique<BeastParser>();
    parser->header_limit(headerLimit);
    // Bodies stream to their consumer, which enforces its own limits; boost::none would
    // refuse every body in this Boost version.
    parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    parser->eager(false);
    return parser;
}

} // namespace

struct RequestParser::State {
    std::unique_ptr<BeastParser> parser;
    quint32 headerLimit = 0;
    boost::system::error_code lastError;
    QString fault; // why a head that parsed is refused all the same
    QByteArray head; // the bytes of the head taken so far, as received
    // The parser refused the Content-Length; the head is gathered without it.
    bool lengthRefused = false;
    // A Content-Length the parser could not take, left out of what it parsed.
    std::optional<UnreadableLength> unreadableLength;
};

RequestParser::RequestParser(quint32 headerLimit)
    : m_state(std::make_unique<State>())
{
    m_state->headerLimit = headerLimit;
    m_state->parser = newBeastParser(headerLimit);
}

RequestParser::~RequestParser() = default;

RequestParser::Step RequestParser::parseHead(QByteArrayView input)
{
    if (m_state->lengthRefused) {
        return takeHeadWithRefusedLength(input);
    }
    Step step;
    boost::system::error_code error;
    step.consumed
        = qsizetype(m_state->parser->put(boost::asio::buffer(input.data(), size_t(input.size())), error));
    m_state->lastError = error;
    // The parser takes the head in pieces (the request line, then field lines as each one is
    // known to be whole), so its raw bytes are kept until it is complete.
    m_state->head += input.first(step.consumed);
    if (error == http::error::bad_content_length) {
        m_state->lengthRefused = true;
        Step rest = takeHeadWithRefusedLength(input.sliced(step.consumed));
        rest.consumed += step.consumed;
        return rest;
    }
    if (error == http::error::need_more) {
        step.status = Status::NeedMore;
    } else if (error == http::error::header_limit) {
        step.status = Status::HeadTooLarge;
    } else if (error) {
        step.status = Status::Malformed;
    } else if (m_state->parser->is_header_done()) {
        step.status = finishHead();
    } else {
        step.status = Status::NeedMore;
    }
    return step;
}

RequestParser::Step RequestParser::takeHeadWithRefusedLength(QByteArrayView input)
{
    // The parser may refuse the field before the rest of the head has come; the head is
    // gathered here until its empty line, then parsed again without the field.
    Step step;
    const qsizetype taken = m_state->head.size();
    m_state->head += input;
    const qsizetype end = m_state->head.indexOf("\r\n\r\n");
    const qsizetype headSize = end < 0 ? m_state->head.size() : end + 4;
    if (headSize > qsizetype(m_state->headerLimit)) {
        step.status = Status::HeadTooLarge;
        return step;
    }
    if (end < 0) {
        step.consumed = input.size();
        step.status = Status::NeedMore;
        return step;
    }
    m_state->head.truncate(headSize);
    step.consumed = headSize - taken;
    m_state->unreadableLength = takeApartUnreadableLength(m_state->head);
    if (!m_state->unreadableLength) {
        step.status = Status::Malformed;
        return step;
    }
    m_state->parser = newBeastParser(m_state->headerLimit);
    const QByteArray& kept = m_state->unreadableLength->headWithoutLength;
    boost::system::error_code error;
    m_state->parser->put(boost::asio::buffer(kept.data(), size_t(kept.size())), error);
    if (error || !m_state->parser->is_header_done()) {
        m_state->lastError = error ? error : http::error::need_more;
        step.status = Status::Malformed;
        return step;
    }
    step.status = finishHead();
    return step;
}

RequestParser::Status RequestParser::finishHead()
{
    const QByteArrayView fieldLines = QByteArrayView(m_state->head).sliced(m_state->head.indexOf('\n') + 1);
    std::optional<QString> fault = requestHeadFault(head(), fieldLines);
    m_state->head.clear();
    if (fault) {
        m_state->fault = std::move(*fault);
        return Status::Malformed;
    }
    auto& parser = *m_state->parser;
    const Status status = parser.is_done() ? Status::Done : Status::HeadComplete;
    parser.eager(true);
    return status;
}

RequestParser::Step RequestParser::parseBody(QByteArrayView input, char* out, qsizetype capacity)
{
    Step step;
    auto& parser = *m_state->parser;
    if (parser.is_done()) {
        step.status = Status::Done;
        return step;
    }
    auto& body = parser.get().body();
    body.data = out;
    body.size = size_t(capacity);
    boost::system::error_code error;
    step.consumed = qsizetype(parser.put(boost::asio::buffer(input.data(), size_t(input.size())), error));
    m_state->lastError = error;
    step.bodyBytes = capacity - qsizetype(body.size);
    body.data = nullptr;
    body.size = 0;
    if (error && error != http::error::need_buffer && error != http::error::need_more) {
        step.status = Status::Malformed;
    } else if (parser.is_done()) {
        step.status = step.bodyBytes > 0 ? Status::Body : Status::Done;
    } else {
        step.status = step.bodyBytes > 0 ? Status::Body : Status::NeedMore;
    }
    return step;
}

bool RequestParser::isHeadComplete() const
{
    return m_state->parser->is_header_done();
}

bool RequestParser::isDone() const
{
    return m_state->parser->is_done();
}

RequestHead RequestParser::head() const
{
    const auto& parser = *m_state->parser;
    const auto& message = parser.get();
    RequestHead head;
    const auto method = message.method_string();
    head.method = QByteArray(method.data(), qsizetype(method.size()));
    const auto target = message.target();
    head.target = QByteArray(target.data(), qsizetype(target.size()));
    head.version = int(message.version());
    for (const auto& field : message) {
        const auto name = field.name_string();
        const auto value = field.value();
        head.headers.add(QByteArray(name.data(), qsizetype(name.size())),
            QByteArray(value.data(), qsizetype(value.size())));
    }
    if (const auto length = parser.content_length()) {
        head.contentLength = quint64(*length);
    }
    if (const std::optional<UnreadableLength>& unreadable = m_state->unreadableLength) {
        head.headers.add("content-length", unreadable->value);
        head.lengthFault = unreadable->fault;
    }
    head.chunked = parser.chunked();
    if (const std::optional<QByteArray> expect = head.headers.value("expect")) {
        head.expectsContinue = expect->trimmed().compare("100-continue", Qt::CaseInsensitive) == 0;
    }
    return head;
}

bool RequestParser::keepAlive() const
{
    return m_state->parser->keep_alive();
}

QString RequestParser::errorText() const
{
    if (!m_state->fault.isEmpty()) {
        return m_state->fault;
    }
    return QString::fromStdString(m_state->lastError.message());
}

QByteArray httpReasonPhrase(int status)
{
    const auto reason = http::obsolete_reason(static_cast<http::status>(status));
    return QByteArray(reason.data(), qsizetype(reason.size()));
}

} // namespace wendaro
