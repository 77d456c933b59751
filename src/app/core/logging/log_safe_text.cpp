#include "core/logging/log_safe_text.h"

#include <algorithm>

namespace wendaro {

namespace {

bool breaksTheLine(char16_t c)
{
    // C0 and C1 controls, DEL, the line and paragraph separators that some viewers break
    // lines at, and the bidirectional marks, embeddings, overrides and isolates, which reorder
    // what follows them so that a name can show as other text or another line's end.
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || c == 0x061c || c == 0x200e
        || c == 0x200f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

void appendEscaped(QString& out, char16_t c)
{
    switch (c) {
    case u'\n':
        out += QStringLiteral("\\n");
        break;
    case u'\r':
        out += QStringLiteral("\\r");
        break;
    case u'\t':
        out += QStringLiteral("\\t");
        break;
    default:
        out += QStringLiteral("\\u")
            + QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    }
}

} // namespace

QString logSafeText(QStringView text)
{
    qsizetype kept = qMin(text.size(), kMaxLogTextLength);
    if (kept < text.size() && text[kept - 1].isHighSurrogate()) {
        --kept;
    }
    const QStringView shown = text.first(kept);
    if (kept == text.size()
        && std::none_of(shown.begin(), shown.end(), [](QChar c) { return breaksTheLine(c.unicode()); })) {
        return text.toString();
    }
    QString safe;
    safe.reserve(kept + 16);
    for (const QChar c : shown) {
        if (breaksTheLine(c.unicode())) {
            appendEscaped(safe, c.unicode());
        } else {
            safe += c;
        }
    }
    if (kept < text.size()) {
        safe += QStringLiteral("… (") + QString::number(text.size() - kept)
            + QStringLiteral(" more characters left out)");
    }
    return safe;
}

} // namespace wendaro
