#pragma once

#include <optional>
#include <QByteArrayView>
#include <QMap>
#include <QString>

namespace wendaro {

// The parts of a request target: origin form ("/a/b?x=1") or absolute form
// ("https://192.168.1.20:41288/a/b?x=1").
struct RequestTarget {
    // Everything before "?" (after the authority in the absolute form, "/" when that is
    // empty), exactly as received (still percent-encoded).
    QString path;
    QString query; // everything after the first "?", as received
    // Form-decoded names and values ("+" is a space); of a repeated name the last value.
    QMap<QString, QString> parameters;
};

// An absolute-form target split after its scheme ("http" or "https", in any case) and its
// authority; nothing for a target of any other form or scheme.
struct AbsoluteTarget {
    QByteArrayView authority;
    QByteArrayView pathAndQuery; // may be empty, or start with "?"
};
std::optional<AbsoluteTarget> splitAbsoluteTarget(QByteArrayView target);

// Splits a target; nothing when the query holds a malformed percent escape or its decoded
// bytes are not UTF-8.
std::optional<RequestTarget> parseRequestTarget(QByteArrayView target);

// Strict form-decoding of one query component; nothing when malformed.
std::optional<QString> decodeQueryComponent(QByteArrayView text);

} // namespace wendaro
