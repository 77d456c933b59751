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

// Whether the head's Content-Length is a plain decimal number too long for 64 bits: the
// parser reports it as malformed, but the peer only asks for more than any limit.
bool declaresHugeLength(QByteArrayView input)
{
    const qsizetype headEnd = input.indexOf(QByteArrayView("\r\n\r\n"));
    const QByteArrayView head = headEnd < 0 ? input : input.first(headEnd);
    qsizetype lineStart = 0;
    while (lineStart < head.size()) {
        qsizetype lineEnd = head.indexOf(QByteArrayView("\r\n"), lineStart);
        if (lineEnd < 0) {
            lineEnd = head.size();
        }
        const QByteArrayView line = head.sliced(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.first(colon).trimmed().compare("content-length", Qt::CaseInsensitive) != 0) {
            continue;
        }
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        return value.size() > 19
            && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
    return false;
}

} // namespace

struct RequestParser::State {
    http::request_parser<http::buffer_body> parser;
    boost::system::error_code lastError;
    QString fault; // why a head that parsed is refused all the same
    QByteArray head; // the bytes of the head taken so far, as received
};

RequestParser::RequestParser(quint32 headerLimit)
    : m_state(std::make_unique<State>())
{
    m_state->parser.header_limit(headerLimit);
    // Bodies stream to their consumer, which enforces its own limits; boost::none would
    // refuse every body in this Boost version.
    m_state->parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    m_state->parser.eager(false);
}

RequestParser::~RequestParser() = default;

RequestParser::Step RequestParser::parseHead(QByteArrayView input)
{
    Step step;
    auto& parser = m_state->parser;
    boost::system::error_code error;
    step.consumed = qsizetype(parser.put(boost::asio::buffer(input.data(), size_t(input.size())), error));
    m_state->lastError = error;
    // The parser takes the head in pieces (the request line, then field lines as each one is
    // known to be whole), so its raw bytes are kept until it is complete.
    m_state->head += input.first(step.consumed);
    if (error == http::error::need_more) {
        step.status = Status::NeedMore;
    } else if (error == http::error::header_limit) {
        step.status = Status::HeadTooLarge;
    } else if (error == http::error::bad_content_length && declaresHugeLength(input)) {
        step.status = Status::BodyTooLarge;
    } else if (error) {
        step.status = Status::Malformed;
    } else if (parser.is_header_done()) {
        const QByteArrayView fieldLines
            = QByteArrayView(m_state->head).sliced(m_state->head.indexOf('\n') + 1);
        std::optional<QString> fault = requestHeadFault(head(), fieldLines);
        m_state->head.clear();
        if (fault) {
            m_state->fault = std::move(*fault);
            step.status = Status::Malformed;
            return step;
        }
        step.status = parser.is_done() ? Status::Done : Status::HeadComplete;
        parser.eager(true);
    } else {
        step.status = Status::NeedMore;
    }
    return step;
}

RequestParser::Step RequestParser::parseBody(QByteArrayView input, char* out, qsizetype capacity)
{
    Step step;
    auto& parser = m_state->parser;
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
    return m_state->parser.is_header_done();
}

bool RequestParser::isDone() const
{
    return m_state->parser.is_done();
}

RequestHead RequestParser::head() const
{
    const auto& parser = m_state->parser;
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
    head.chunked = parser.chunked();
    if (const std::optional<QByteArray> expect = head.headers.value("expect")) {
        head.expectsContinue = expect->trimmed().compare("100-continue", Qt::CaseInsensitive) == 0;
    }
    return head;
}

bool RequestParser::keepAlive() const
{
    return m_state->parser.keep_alive();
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
