/*
 * Applies rules to a head that has already been parsed, and returns the reason for the first one
 * broken, which RequestParser reports as a malformed request. The target and the raw field lines
 * are checked first, then the parsed Host and Transfer-Encoding fields. The raw bytes are needed
 * because a continued line is recognised by how it starts.
 */
#include "hosting/http/request_head_rules.h"

#include "hosting/http/request_target.h"

#include <algorithm>

namespace wendaro {

namespace {

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isHostCharacter(char c)
{
    // A registered name, IPv4 or bracketed IPv6 address, percent escapes, and the port.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || QByteArrayView("-._~!$&'()*+,;=%:[]").contains(c);
}

// Looks at the characters only, not at their arrangement. An empty value passes, so an empty Host
// field is accepted, while an absolute target has its authority tested for emptiness separately.
bool isHostAndPort(QByteArrayView value)
{
    return std::all_of(value.begin(), value.end(), isHostCharacter);
}

bool hasAcceptedForm(QByteArrayView target)
{
    if (target.startsWith('/') || target == "*") {
        return true;
    }
    const std::optional<AbsoluteTarget> absolute = splitAbsoluteTarget(target);
    return absolute && !absolute->authority.isEmpty() && isHostAndPort(absolute->authority)
        && !absolute->authority.contains('@');
}

// Expects to start just after the request line, so a blank there counts too. The empty line that
// ends the head starts with a carriage return and is not taken for a fold.
bool hasFoldedLine(QByteArrayView fieldLines)
{
    qsizetype lineStart = 0;
    while (lineStart < fieldLines.size()) {
        const char first = fieldLines[lineStart];
        if (first == ' ' || first == '\t') {
            return true;
        }
        const qsizetype lineEnd = fieldLines.indexOf('\n', lineStart);
        if (lineEnd < 0) {
            break;
        }
        lineStart = lineEnd + 1;
    }
    return false;
}

// The transfer codings of every Transfer-Encoding field, in order; empty list elements (as
// in "chunked,") are no coding.
QList<QByteArray> transferCodings(const HttpHeaders& headers)
{
    QList<QByteArray> codings;
    for (const HttpHeaders::Field& field : headers.fields()) {
        if (!sameName(field.first, "transfer-encoding")) {
            continue;
        }
        for (const QByteArray& element : field.second.split(',')) {
            if (const QByteArray coding = element.trimmed(); !coding.isEmpty()) {
                codings.append(coding);
            }
        }
    }
    return codings;
}

} // namespace

std::optional<QString> requestHeadFault(const RequestHead& head, QByteArrayView fieldLines)
{
    if (!hasAcceptedForm(head.target)) {
        return QStringLiteral("request target of no accepted form");
    }
    if (hasFoldedLine(fieldLines)) {
        return QStringLiteral("folded header line");
    }
    int hosts = 0;
    // Goes through all fields instead of asking for one value, so that a repeated Host is counted
    // even when both values are the same.
    for (const HttpHeaders::Field& field : head.headers.fields()) {
        if (!sameName(field.first, "host")) {
            continue;
        }
        ++hosts;
        if (!isHostAndPort(field.second)) {
            return QStringLiteral("Host field is no host and port");
        }
    }
    if (hosts > 1) {
        return QStringLiteral("two Host fields");
    }
    // Versions are major times ten plus minor, so 11 is HTTP/1.1; an HTTP/1.0 request may leave
    // Host out.
    if (hosts == 0 && head.version >= 11) {
        return QStringLiteral("HTTP/1.1 request without Host");
    }
    if (head.headers.contains("transfer-encoding")) {
        if (head.version < 11) {
            return QStringLiteral("Transfer-Encoding in an HTTP/1.0 request");
        }
        const QList<QByteArray> codings = transferCodings(head.headers);
        // "gzip, chunked" gives two codings and a field with an empty value gives none; both are
        // refused, and the size test keeps first() off an empty list.
        if (codings.size() != 1 || !sameName(codings.first(), "chunked")) {
            return QStringLiteral("Transfer-Encoding other than chunked");
        }
        if (head.contentLength) {
            return QStringLiteral("both Transfer-Encoding and Content-Length");
        }
    }
    return std::nullopt;
}

} // namespace wendaro
