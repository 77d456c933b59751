#pragma once

// JSON texts of one shape each, as large as a peer may send, for the parser's cost: what is
// cheap to write and dear to parse (containers nested to the limit, many keys, escapes).

#include <QByteArray>
#include <QList>
#include <utility>

namespace wendaro::testing {

// The shapes, each an object of about `bytes` bytes (never more).
inline QList<std::pair<const char*, QByteArray>> jsonShapes(qsizetype bytes)
{
    const auto filled = [bytes](const QByteArray& piece) {
        QByteArray text = "{\"a\":[";
        while (text.size() + piece.size() + 3 <= bytes) {
            text += piece + ',';
        }
        text.chop(1);
        return text + "]}";
    };
    QByteArray keys = "{";
    for (int i = 0; keys.size() + 16 < bytes; ++i) {
        keys += "\"k" + QByteArray::number(i) + "\":0,";
    }
    keys.chop(1);
    keys += '}';
    QByteArray nestedObjects;
    for (int i = 0; i < 250; ++i) {
        nestedObjects += "{\"k\":";
    }
    nestedObjects += '0' + QByteArray(250, '}');
    return {
        { "empty arrays side by side", filled("[]") },
        { "arrays nested 500 deep", filled(QByteArray(500, '[') + QByteArray(500, ']')) },
        { "objects nested 250 deep", filled(nestedObjects) },
        { "one object of many keys", keys },
        { "one key given again and again",
            filled("{\"k\":1,\"k\":2,\"k\":3,\"k\":4,\"k\":5,\"k\":6,\"k\":7,\"k\":8,\"k\":9}") },
        { "escapes", filled("\"\\u00e9\\n\\\"\\ud83c\\udf34\"") },
        { "numbers", filled("-12345678901234567890.5e-3") },
    };
}

} // namespace wendaro::testing
