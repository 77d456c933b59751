#pragma once

#include <QByteArray>
#include <QString>

namespace wendaro {

// Appends the text as a JSON string, quoted and escaped exactly as JsonValue writes it, for
// answers large enough to be written straight to bytes instead of through a JsonValue tree.
void appendJsonString(QByteArray& out, const QString& text);

} // namespace wendaro
