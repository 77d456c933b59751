/*
 * Parses JSON text by recursive descent into a JsonValue. The methods share one cursor, m_pos:
 * parseValue() chooses a parser by the next byte, and on success that parser leaves the cursor
 * just behind what it read. A failure travels up as an empty optional while m_error keeps its
 * message, to which parseDocument() adds the cursor's offset.
 */
#include "core/json/json_value.h"

#include <cctype>
#include <charconv>
#include <limits>

namespace wendaro {

namespace {

// Texts come from peers, so nesting is bounded to keep the recursion off the stack limit.
constexpr int kMaxDepth = 512;

} // namespace

// Serves one document per object, since neither the cursor nor the error is reset.
class JsonParser {
public:
    JsonParser(const QByteArray& text, bool keepNumberTexts)
        : m_text(text)
        , m_keepNumberTexts(keepNumberTexts)
    {
    }

    // The whole text must be one value: "1 2" reads the 1, skips the space and fails at offset 2.
    // On success *error is left untouched.
    std::optional<JsonValue> parseDocument(QString* error)
    {
        skipSpace();
        std::optional<JsonValue> value = parseValue(0);
        if (value) {
            skipSpace();
            if (m_pos != m_text.size()) {
                fail("unexpected text after the value");
                value.reset();
            }
        }
        // The offset counts bytes, not characters, and is where the cursor stopped, which need not
        // be where the faulty token began.
        if (!value && error) {
            *error = m_error + QStringLiteral(" at offset ") + QString::number(m_pos);
        }
        return value;
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    // The '\0' at the end matches no JSON token, so callers can compare without a bounds check. A
    // zero byte in the text looks the same, so loops test atEnd() as well.
    char peek() const { return atEnd() ? '\0' : m_text.at(m_pos); }

    // Returning nullopt_t lets a caller write "return fail(...)" whatever its optional holds. The
    // first message wins, as it is the closest to the cause.
    std::nullopt_t fail(const char* what)
    {
        if (m_error.isEmpty()) {
            m_error = QString::fromLatin1(what);
        }
        return std::nullopt;
    }

    void skipSpace()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
            ++m_pos;
        }
    }

    bool consumeWord(const char* word)
    {
        const qsizetype length = qsizetype(qstrlen(word));
        // mid() is cut short at the end of the text, so a truncated word simply compares unequal.
        // What follows the word is not looked at: in "truex" the caller rejects the x.
        if (m_text.mid(m_pos, length) != word) {
            return false;
        }
        m_pos += length;
        return true;
    }

    std::optional<JsonValue> parseValue(int depth)
    {
        // The outermost value has depth 0, so 513 nested arrays parse if the innermost is empty,
        // while a number inside that one has depth 513 and is refused.
        if (depth > kMaxDepth) {
            return fail("nested too deeply");
        }
        switch (peek()) {
        case '{':
            return parseObject(depth);
        case '[':
            return parseArray(depth);
        case '"': {
            std::optional<QString> text = parseString();
            return text ? std::optional<JsonValue>(JsonValue(std::move(*text))) : std::nullopt;
        }
        case 't':
            return consumeWord("true") ? std::optional<JsonValue>(JsonValue(true)) : fail("invalid literal");
        case 'f':
            return consumeWord("false") ? std::optional<JsonValue>(JsonValue(false))
                                        : fail("invalid literal");
        case 'n':
            return consumeWord("null") ? std::optional<JsonValue>(JsonValue()) : fail("invalid literal");
        // The end of the text and stray characters land here too, and parseNumber() reports them
        // as an invalid value.
        default:
            return parseNumber();
        }
    }

    std::optional<JsonValue> parseObject(int depth)
    {
        ++m_pos; // {
        JsonValue object = JsonValue::object();
        skipSpace();
        // Only here may '}' follow without a member; after a comma the loop insists on a name, so
        // {"a":1,} fails.
        if (peek() == '}') {
            ++m_pos;
            return object;
        }
        while (true) {
            skipSpace();
            if (peek() != '"') {
                return fail("expected a member name");
            }
            std::optional<QString> key = parseString();
            if (!key) {
                return std::nullopt;
            }
            skipSpace();
            if (peek() != ':') {
                return fail("expected ':'");
            }
            ++m_pos;
            skipSpace();
            std::optional<JsonValue> value = parseValue(depth + 1);
            if (!value) {
                return std::nullopt;
            }
            object.insert(*key, std::move(*value));
            skipSpace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() == '}') {
                ++m_pos;
                return object;
            }
            return fail("expected ',' or '}'");
        }
    }

    std::optional<JsonValue> parseArray(int depth)
    {
        ++m_pos; // [
        JsonValue array = JsonValue::array();
        skipSpace();
        // The empty array is settled before the loop, which needs a value each time round. In [1,]
        // parseValue() therefore meets the ']' and fails.
        if (peek() == ']') {
            ++m_pos;
            return array;
        }
        while (true) {
            skipSpace();
            std::optional<JsonValue> value = parseValue(depth + 1);
            if (!value) {
                return std::nullopt;
            }
            array.append(std::move(*value));
            skipSpace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() == ']') {
                ++m_pos;
                return array;
            }
            return fail("expected ',' or ']'");
        }
    }

    // Reads one UTF-16 code unit; the cursor moves only on success. Four digits give at most FFFF,
    // so the cast loses nothing.
    std::optional<char16_t> parseHex4()
    {
        if (m_pos + 4 > m_text.size()) {
            return std::nullopt;
        }
        bool ok = false;
        const uint code = m_text.mid(m_pos, 4).toUInt(&ok, 16);
        // toUInt also takes a sign or "0x"; only four hexadecimal digits are an escape.
        for (qsizetype i = m_pos; i < m_pos + 4; ++i) {
            if (!std::isxdigit(static_cast<unsigned char>(m_text.at(i)))) {
                ok = false;
            }
        }
        if (!ok) {
            return std::nullopt;
        }
        m_pos += 4;
        return char16_t(code);
    }

    std::optional<QString> parseString()
    {
        ++m_pos; // "
        QString result;
        // Start of the run of unescaped bytes not yet added to result. Decoding a run in one go
        // keeps multi-byte UTF-8 characters whole. In "ab\ncd" the backslash flushes ab, the
        // escape adds a line feed, and the closing quote flushes cd.
        qsizetype plainStart = m_pos;
        auto flushPlain
            = [&] { result += QString::fromUtf8(m_text.constData() + plainStart, m_pos - plainStart); };
        while (true) {
            if (atEnd()) {
                fail("unterminated string");
                return std::nullopt;
            }
            // Unsigned, because bytes from 0x80 up would be negative in a signed char and be taken
            // for control characters below.
            const unsigned char c = static_cast<unsigned char>(peek());
            if (c == '"') {
                flushPlain();
                ++m_pos;
                return result;
            }
            if (c < 0x20) {
                fail("control character in string");
                return std::nullopt;
            }
            if (c != '\\') {
                ++m_pos;
                continue;
            }
            flushPlain();
            ++m_pos;
            const char escape = peek();
            ++m_pos;
            switch (escape) {
            case '"':
                result += QLatin1Char('"');
                break;
            case '\\':
                result += QLatin1Char('\\');
                break;
            case '/':
                result += QLatin1Char('/');
                break;
            case 'b':
                result += QLatin1Char('\b');
                break;
            case 'f':
                result += QLatin1Char('\f');
                break;
            case 'n':
                result += QLatin1Char('\n');
                break;
            case 'r':
                result += QLatin1Char('\r');
                break;
            case 't':
                result += QLatin1Char('\t');
                break;
            case 'u': {
                const std::optional<char16_t> unit = parseHex4();
                if (!unit) {
                    fail("invalid \\u escape");
                    return std::nullopt;
                }
                result += QChar(*unit);
                break;
            }
            default:
                fail("invalid escape");
                return std::nullopt;
            }
            plainStart = m_pos;
        }
    }

    // Checks the JSON number syntax by hand before converting, because the conversion functions
    // accept forms that JSON forbids, such as leading zeros.
    std::optional<JsonValue> parseNumber()
    {
        const qsizetype start = m_pos;
        auto digits = [&] {
            const qsizetype from = m_pos;
            while (!atEnd() && peek() >= '0' && peek() <= '9') {
                ++m_pos;
            }
            return m_pos - from;
        };
        if (peek() == '-') {
            ++m_pos;
        }
        // Nothing may follow a leading zero but a fraction or exponent: "01" ends here as 0, and
        // the caller then trips over the 1.
        if (peek() == '0') {
            ++m_pos;
        } else if (digits() == 0) {
            return fail("invalid value");
        }
        bool integral = true;
        if (peek() == '.') {
            integral = false;
            ++m_pos;
            if (digits() == 0) {
                return fail("invalid number");
            }
        }
        if (peek() == 'e' || peek() == 'E') {
            integral = false;
            ++m_pos;
            if (peek() == '+' || peek() == '-') {
                ++m_pos;
            }
            if (digits() == 0) {
                return fail("invalid number");
            }
        }
        const QByteArray text = m_text.mid(start, m_pos - start);
        bool ok = false;
        if (integral) {
            // An integer beyond the qint64 range, such as 9223372036854775808, fails here and goes
            // on to become a double.
            const qint64 integer = text.toLongLong(&ok);
            if (ok) {
                // Without fraction or exponent only -0 is not written back as it was read.
                return m_keepNumberTexts && text == "-0" ? JsonValue::readAs(JsonValue(integer), text)
                                                         : JsonValue(integer);
            }
        }
        double number = 0;
        // from_chars ignores the locale, so the decimal point is a dot everywhere. It leaves
        // number unchanged when the result is out of range.
        const auto [end, status] = std::from_chars(text.constData(), text.constData() + text.size(), number);
        if (status == std::errc::result_out_of_range) {
            // The syntax is checked above, so only the size is wrong: a negative exponent
            // underflows towards 0, anything else overflows to an infinity (written as null).
            const bool underflow = text.contains("e-") || text.contains("E-");
            const double magnitude = underflow ? 0.0 : std::numeric_limits<double>::infinity();
            number = text.startsWith('-') ? -magnitude : magnitude;
        } else if (status != std::errc() || end != text.constData() + text.size()) {
            return fail("invalid number");
        }
        // The double alone cannot tell 1.50 from 1.5, so the text goes with it when asked for.
        return m_keepNumberTexts ? JsonValue::readAs(JsonValue(number), text) : JsonValue(number);
    }

    // A reference, not a copy: the text must outlive the parser.
    const QByteArray& m_text;
    const bool m_keepNumberTexts;
    qsizetype m_pos = 0;
    QString m_error;
};

std::optional<JsonValue> JsonValue::parse(const QByteArray& text, QString* error)
{
    // The parser is a temporary within this expression, so text outlives it.
    return JsonParser(text, false).parseDocument(error);
}

std::optional<JsonValue> JsonValue::parseKeepingNumberTexts(const QByteArray& text, QString* error)
{
    // Differs from parse() only for numbers with a fraction or exponent, integers too large for
    // qint64, and -0.
    return JsonParser(text, true).parseDocument(error);
}

} // namespace wendaro
