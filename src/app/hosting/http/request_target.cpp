/*
 * Splits a request target into path, query and decoded parameters. parseRequestTarget first lets
 * splitAbsoluteTarget cut off scheme and authority, then divides the rest at the first "?" and
 * sends names and values through decodeQueryComponent. One component that fails to decode fails
 * the whole target, while the path stays encoded.
 */
#include "hosting/http/request_target.h"

#include <QStringDecoder>

namespace wendaro {

namespace {
int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
} // namespace

std::optional<QString> decodeQueryComponent(QByteArrayView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            // Form encoding, as peers send query components; a literal "+" comes as "%2B".
            bytes.append(' ');
            continue;
        }
        if (c != '%') {
            bytes.append(c);
            continue;
        }
        // Both digits must lie inside the text: at i = 0 "%41" with its size of 3 passes, "%4" is
        // refused.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    // Decoded only once all escapes are bytes, since one character may span several, as in
    // "%C3%A9". Stateless makes a sequence cut off at the end an error, and hasError() can tell
    // only after the conversion to QString has run.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return decoded;
}

std::optional<AbsoluteTarget> splitAbsoluteTarget(QByteArrayView target)
{
    const qsizetype schemeEnd = target.indexOf(QByteArrayView("://"));
    if (schemeEnd < 0) {
        return std::nullopt;
    }
    const QByteArrayView scheme = target.first(schemeEnd);
    if (scheme.compare("http", Qt::CaseInsensitive) != 0
        && scheme.compare("https", Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    const QByteArrayView rest = target.sliced(schemeEnd + 3);
    qsizetype authorityEnd = 0;
    while (authorityEnd < rest.size() && rest[authorityEnd] != '/' && rest[authorityEnd] != '?') {
        ++authorityEnd;
    }
    return AbsoluteTarget { rest.first(authorityEnd), rest.sliced(authorityEnd) };
}

std::optional<RequestTarget> parseRequestTarget(QByteArrayView target)
{
    RequestTarget result;
    if (const std::optional<AbsoluteTarget> absolute = splitAbsoluteTarget(target)) {
        // The routes see the path that an origin-form request of the same resource gives.
        target = absolute->pathAndQuery;
        // "?x=1" becomes "/?x=1". The second call cannot recurse again, as text starting with "/"
        // has no accepted scheme; the result owns its strings, so the temporary may go.
        if (target.isEmpty() || target.startsWith('?')) {
            return parseRequestTarget("/" + target.toByteArray());
        }
    }
    const qsizetype mark = target.indexOf('?');
    const QByteArrayView path = mark < 0 ? target : target.first(mark);
    result.path = QString::fromUtf8(path);
    if (mark < 0) {
        return result;
    }
    const QByteArrayView query = target.sliced(mark + 1);
    result.query = QString::fromUtf8(query);
    qsizetype start = 0;
    // The last pair sets start to size + 1, which ends the loop; for "a=1&" start first reaches 4,
    // the size, and the empty pair is skipped.
    while (start <= query.size()) {
        qsizetype end = query.indexOf('&', start);
        if (end < 0) {
            end = query.size();
        }
        const QByteArrayView pair = query.sliced(start, end - start);
        start = end + 1;
        if (pair.isEmpty()) {
            continue;
        }
        // Only the first "=" splits: "a=b=c" gives "b=c" for "a", and a bare "a" gets an empty
        // value.
        const qsizetype equals = pair.indexOf('=');
        const std::optional<QString> name = decodeQueryComponent(equals < 0 ? pair : pair.first(equals));
        const std::optional<QString> value
            = equals < 0 ? std::optional<QString>(QString()) : decodeQueryComponent(pair.sliced(equals + 1));
        if (!name || !value) {
            return std::nullopt;
        }
        result.parameters.insert(*name, *value);
    }
    return result;
}

} // namespace wendaro
