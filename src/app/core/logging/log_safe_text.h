#pragma once

#include <QString>
#include <QStringView>

namespace wendaro {

// The longest text a log line carries; the rest of a longer one is left out with a note.
inline constexpr qsizetype kMaxLogTextLength = 2048;

// A text as a log line may carry it: control characters (line breaks among them) and the
// bidirectional controls written as escapes ("\n", "\u001B", "\u202E"), so that a text from a
// peer cannot start a line of its own, or turn round the rest of one, in the console or the
// in-app log; and cut at kMaxLogTextLength.
QString logSafeText(QStringView text);

} // namespace wendaro
