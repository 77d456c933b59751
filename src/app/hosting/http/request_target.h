#pragma once

#include <optional>
#include <QByteArrayView>
#include <QMap>
#include <QString>

namespace wendaro {

// The parts of a request target ("/a/b?x=1").
struct RequestTarget {
    QString path; // everything before "?", exactly as received (still percent-encoded)
    QString query; // everything after the first "?", as received
    // Form-decoded names and values ("+" is a space); of a repeated name the last value.
    QMap<QString, QString> parameters;
};

// Splits a target; nothing when the query holds a malformed percent escape or its decoded
// bytes are not UTF-8.
std::optional<RequestTarget> parseRequestTarget(QByteArrayView target);

// Strict form-decoding of one query component; nothing when malformed.
std::optional<QString> decodeQueryComponent(QByteArrayView text);

} // namespace wendaro
