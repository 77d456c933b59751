// A request head the parser accepts keeps to the rules of the header block, as a simple
// reading of its raw lines sees them: no folded line, one Host (none only in HTTP/1.0) made of
// host characters, and a body framed by a length or by chunks alone, so that no peer and no
// proxy in between can find a different request in the same bytes. The target of an accepted
// head splits into a path that starts with "/" (or is "*"). The method may be of any case.
#include "hosting/http/request_parser.h"
#include "hosting/http/request_target.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using wendaro::RequestParser;

namespace {

[[noreturn]] void fail(const char* rule, QByteArrayView head)
{
    std::fprintf(stderr, "accepted head breaks the rule: %s\n%s\n", rule,
        head.toByteArray().toPercentEncoding(" :/\r\n").constData());
    std::abort();
}

bool sameName(QByteArrayView a, const char* b)
{
    return a.trimmed().compare(QByteArrayView(b), Qt::CaseInsensitive) == 0;
}

// The rules, read from the raw lines alone.
void checkAcceptedHead(QByteArrayView head, const wendaro::RequestHead& parsed)
{
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    const QByteArray requestLine = lines.value(0).chopped(1); // without its CR
    const QList<QByteArray> words = requestLine.split(' ');
    if (words.size() != 3) {
        fail("request line of three words", head);
    }
    const bool http11 = words[2] == "HTTP/1.1";
    int hosts = 0;
    int codingFields = 0;
    int lengths = 0;
    QByteArray codings;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.isEmpty() || line == "\r") {
            continue;
        }
        if (line.startsWith(' ') || line.startsWith('\t')) {
            fail("no folded line", head);
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            fail("field line with a name", head);
        }
        const QByteArrayView name = QByteArrayView(line).first(colon);
        const QByteArray value = line.sliced(colon + 1).trimmed();
        if (sameName(name, "host")) {
            ++hosts;
            for (const char c : value) {
                if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                        || QByteArrayView("-._~!$&'()*+,;=%:[]").contains(c))) {
                    fail("Host of host characters", head);
                }
            }
        } else if (sameName(name, "transfer-encoding")) {
            ++codingFields;
            codings += (codings.isEmpty() ? "" : ",") + value;
        } else if (sameName(name, "content-length")) {
            ++lengths;
        }
    }
    if (hosts > 1 || (http11 && hosts == 0)) {
        fail("one Host", head);
    }
    if (codingFields > 0) {
        QList<QByteArray> list;
        for (const QByteArray& element : codings.split(',')) {
            if (!element.trimmed().isEmpty()) {
                list.append(element.trimmed().toLower());
            }
        }
        if (!http11 || list != QList<QByteArray> { "chunked" } || lengths > 0) {
            fail("chunked alone frames a body", head);
        }
        if (!parsed.chunked) {
            fail("a chunked body is read as chunks", head);
        }
    } else if (parsed.chunked) {
        fail("no chunks without Transfer-Encoding", head);
    }
    if (const std::optional<wendaro::RequestTarget> target = wendaro::parseRequestTarget(parsed.target)) {
        if (!target->path.startsWith(QLatin1Char('/')) && target->path != QLatin1String("*")) {
            fail("a routable path", head);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input up to its first empty line is the head; one is added when it has none.
    QByteArray head(reinterpret_cast<const char*>(data), qsizetype(size));
    head += "\r\n\r\n";
    head.truncate(head.indexOf("\r\n\r\n") + 4);
    RequestParser parser(8 * 1024);
    const RequestParser::Step step = parser.parseHead(head);
    if (step.status == RequestParser::Status::HeadComplete || step.status == RequestParser::Status::Done) {
        if (step.consumed != head.size()) {
            fail("the whole head is taken", head);
        }
        checkAcceptedHead(head, parser.head());
    }
    return 0;
}
