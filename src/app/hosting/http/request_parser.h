#pragma once

#include "hosting/http/http_headers.h"

#include <memory>
#include <optional>
#include <QByteArray>
#include <QByteArrayView>

namespace wendaro {

// The head of a parsed request.
struct RequestHead {
    QByteArray method;
    QByteArray target;
    int version = 11; // 10 for HTTP/1.0, 11 for HTTP/1.1
    HttpHeaders headers;
    std::optional<quint64> contentLength;
    bool chunked = false;
    bool expectsContinue = false; // "Expect: 100-continue"
    // A Content-Length that is no number, or a number past 64 bits: where the body ends is
    // not known, so it is never read, and the connection closes after the answer. The field
    // stays in the headers as it came.
    enum class LengthFault { none, notANumber, beyondRange };
    LengthFault lengthFault = LengthFault::none;
};

// Parses one HTTP/1.x request from the bytes of a connection. The head must arrive whole
// within the header limit; the body is then taken chunk by chunk into the caller's buffer.
class RequestParser {
public:
    enum class Status {
        NeedMore, // the input ended before the head (or the next body chunk) was complete
        HeadComplete,
        Body, // body bytes were written to the caller's buffer
        Done, // the whole request has been parsed
        HeadTooLarge,
        Malformed,
    };
    struct Step {
        Status status = Status::NeedMore;
        qsizetype consumed = 0; // input bytes used up
        qsizetype bodyBytes = 0; // bytes written to the caller's buffer
    };

    explicit RequestParser(quint32 headerLimit);
    ~RequestParser();
    RequestParser(const RequestParser&) = delete;
    RequestParser& operator=(const RequestParser&) = delete;

    // Feeds the input from its start until the head is complete.
    Step parseHead(QByteArrayView input);
    // Feeds input after the head; writes body bytes into out (at most capacity).
    Step parseBody(QByteArrayView input, char* out, qsizetype capacity);

    bool isHeadComplete() const;
    bool isDone() const;
    // Valid once the head is complete.
    RequestHead head() const;
    // Whether the connection may carry another request after this one (by version and the
    // Connection field).
    bool keepAlive() const;
    // The parser's own words for the last failure.
    QString errorText() const;

private:
    Step takeHeadWithRefusedLength(QByteArrayView input);
    Status finishHead();

    struct State;
    std::unique_ptr<State> m_state;
};

// The standard reason phrase of a status code ("Not Found"), or "Unknown".
QByteArray httpReasonPhrase(int status);

} // namespace wendaro
