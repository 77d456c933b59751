// The request parser gets its input as the network delivers it, in pieces of any size, and
// body chunks into buffers of any size: the outcome is the same as with the input whole.
#include "hosting/http/request_parser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using wendaro::RequestParser;

namespace {

struct Outcome {
    bool headComplete = false;
    bool done = false;
    bool failed = false;
    QByteArray method;
    QByteArray target;
    QByteArray body;
};

// Feeds input in pieces whose sizes come from `sizes` (cycled), the way the connection does:
// unconsumed input stays and more is appended.
Outcome parse(QByteArrayView input, const std::vector<uint8_t>& sizes)
{
    RequestParser parser(8 * 1024);
    Outcome outcome;
    QByteArray pending;
    qsizetype offset = 0;
    size_t turn = 0;
    const auto nextSize = [&] {
        return sizes.empty() ? std::max<qsizetype>(input.size(), 1)
                             : qsizetype(sizes[turn++ % sizes.size()]) + 1;
    };
    std::vector<char> buffer;
    for (int rounds = 0; rounds < 100000; ++rounds) {
        const bool moreInput = offset < input.size();
        if (moreInput) {
            const qsizetype take = std::min(nextSize(), input.size() - offset);
            pending.append(input.sliced(offset, take).toByteArray());
            offset += take;
        }
        if (!outcome.headComplete) {
            const RequestParser::Step step = parser.parseHead(pending);
            if (step.consumed < 0 || step.consumed > pending.size()) {
                std::abort();
            }
            pending.remove(0, step.consumed);
            if (step.status == RequestParser::Status::Malformed
                || step.status == RequestParser::Status::HeadTooLarge) {
                outcome.failed = true;
                return outcome;
            }
            if (step.status == RequestParser::Status::NeedMore) {
                if (!moreInput) {
                    return outcome;
                }
                continue;
            }
            outcome.headComplete = true;
            const wendaro::RequestHead head = parser.head();
            outcome.method = head.method;
            outcome.target = head.target;
        }
        for (;;) {
            if (parser.isDone()) {
                outcome.done = true;
                return outcome;
            }
            buffer.resize(size_t(nextSize()));
            const RequestParser::Step step
                = parser.parseBody(pending, buffer.data(), qsizetype(buffer.size()));
            if (step.consumed < 0 || step.consumed > pending.size() || step.bodyBytes < 0
                || step.bodyBytes > qsizetype(buffer.size())) {
                std::abort();
            }
            pending.remove(0, step.consumed);
            outcome.body.append(buffer.data(), step.bodyBytes);
            if (step.status == RequestParser::Status::Malformed) {
                outcome.failed = true;
                return outcome;
            }
            if (step.consumed == 0 && step.bodyBytes == 0) {
                break;
            }
        }
        if (!moreInput && !parser.isDone()) {
            return outcome;
        }
    }
    std::abort(); // the parser made no progress
}

bool sameOutcome(const Outcome& a, const Outcome& b)
{
    // A start line that arrives whole in the first piece is checked at once, else once the
    // head is complete: an incomplete head may be refused in one case and awaited in the
    // other, and both are right.
    if (!a.headComplete && !b.headComplete && a.failed != b.failed) {
        return true;
    }
    return a.headComplete == b.headComplete && a.done == b.done && a.failed == b.failed
        && a.method == b.method && a.target == b.target && a.body == b.body;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first bytes choose the piece sizes, the rest is the request.
    const size_t choices = size > 0 ? std::min<size_t>(data[0] % 16, size - 1) : 0;
    const std::vector<uint8_t> sizes(data + (size > 0 ? 1 : 0), data + (size > 0 ? 1 + choices : 0));
    const size_t start = size > 0 ? 1 + choices : 0;
    const QByteArrayView input(reinterpret_cast<const char*>(data) + start, qsizetype(size - start));
    const Outcome whole = parse(input, {});
    const Outcome pieces = parse(input, sizes);
    if (!sameOutcome(whole, pieces)) {
        for (const Outcome* outcome : { &whole, &pieces }) {
            std::fprintf(stderr, "head %d done %d failed %d method '%s' body %lld bytes\n",
                outcome->headComplete, outcome->done, outcome->failed, outcome->method.constData(),
                qint64(outcome->body.size()));
        }
        std::abort();
    }
    return 0;
}
