#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>

namespace wendaro {

// Appends the text as a JSON string, quoted and escaped exactly as JsonValue writes it, for
// answers large enough to be written straight to bytes instead of through a JsonValue tree.
void appendJsonString(QByteArray& out, const QString& text);

// The most bytes writeJsonString can take for the text: a code unit becomes at most six.
constexpr qsizetype jsonStringBound(QStringView text)
{
    return 2 + 6 * text.size();
}

// Writes the text as appendJsonString does, at `at`, which has room for jsonStringBound(text)
// bytes; answers where the written bytes end. For writers that make room for a whole record
// once instead of growing their buffer for every piece.
char* writeJsonString(char* at, QStringView text);

// The text's escaped characters as writeJsonString writes them, without the quotes around
// them: pieces written this way join into one string. Room as for jsonStringBound, less two.
char* writeJsonStringBody(char* at, QStringView text);
// The same for a Latin-1 text, such as a plain ASCII file name read from a folder, without
// making a QString of it first.
char* writeJsonStringBody(char* at, QLatin1StringView text);

} // namespace wendaro
