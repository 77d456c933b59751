/*
 * Writes JsonValue trees as compact JSON bytes, reads and changes their contents, and converts
 * them to and from Qt's JSON types. Strings from a tree and strings written directly by a caller
 * go through the same escaping code, which fills room reserved for the worst case. Arrays and
 * objects sit behind shared pointers, so copying a value is cheap, and insert and append first
 * clone a container that another value also holds. A number may carry the text it was read from,
 * and the type, the getters and the writer look for that form first.
 */
#include "core/json/json_value.h"

#include "core/json/json_text.h"

#include <cmath>
#include <limits>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace wendaro {

namespace {

// toArray and toObject return references, so a value of another type needs an empty container that
// outlives the call.
const JsonValue::Array kEmptyArray;
const JsonValue::Object kEmptyObject;

// Below this many members a scan is cheaper than keeping an index.
constexpr qsizetype kIndexedObjectMembers = 8;

void writeString(QByteArray& out, const QString& text)
{
    appendJsonString(out, text);
}

QByteArray doubleText(double value)
{
    // JSON has no spelling for infinity or NaN.
    if (!std::isfinite(value)) {
        return "null";
    }
    // The ".0" keeps a whole double distinguishable from an integer: 3.0 is written as 3.0, not 3.
    // Below 1e15 the cast to qint64 is exact.
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        return QByteArray::number(qint64(value)) + ".0";
    }
    // The fewest digits that read back as the same double, so 0.1 stays 0.1.
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

// Calls itself for elements and members, so the call stack grows with the nesting depth of the
// value.
void write(QByteArray& out, const JsonValue& value)
{
    switch (value.type()) {
    case JsonValue::Type::Null:
        out += "null";
        break;
    case JsonValue::Type::Bool:
        out += value.toBool() ? "true" : "false";
        break;
    case JsonValue::Type::Integer:
        // Only a number made by readAs with a differing text has one here; a plain number is
        // formatted from its value.
        if (const QByteArray* text = value.numberText()) {
            out += *text;
        } else {
            out += QByteArray::number(value.toInteger());
        }
        break;
    case JsonValue::Type::Double:
        if (const QByteArray* text = value.numberText()) {
            out += *text;
        } else {
            out += doubleText(value.toDouble());
        }
        break;
    case JsonValue::Type::String:
        writeString(out, value.toString());
        break;
    case JsonValue::Type::Array: {
        out += '[';
        bool first = true;
        for (const JsonValue& element : value.toArray()) {
            if (!first) {
                out += ',';
            }
            first = false;
            write(out, element);
        }
        out += ']';
        break;
    }
    case JsonValue::Type::Object: {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.toObject()) {
            if (!first) {
                out += ',';
            }
            first = false;
            writeString(out, key);
            out += ':';
            write(out, member);
        }
        out += '}';
        break;
    }
    }
}

constexpr char kHex[] = "0123456789abcdef";

// The escape of an ASCII character that JSON does not take as it is.
char* writeAsciiEscape(char* at, char16_t u)
{
    *at++ = '\\';
    switch (u) {
    case '"':
        *at++ = '"';
        break;
    case '\\':
        *at++ = '\\';
        break;
    case '\b':
        *at++ = 'b';
        break;
    case '\f':
        *at++ = 'f';
        break;
    case '\n':
        *at++ = 'n';
        break;
    case '\r':
        *at++ = 'r';
        break;
    case '\t':
        *at++ = 't';
        break;
    // The control characters without a short escape: 0x1f becomes a backslash and u001f, 1 from
    // the upper four bits and f from the lower. The two fixed zeros are right because callers pass
    // only units below 0x80.
    default:
        *at++ = 'u';
        *at++ = '0';
        *at++ = '0';
        *at++ = kHex[u >> 4];
        *at++ = kHex[u & 0xf];
    }
    return at;
}

// JSON demands escapes only for the quote, the backslash and controls below 0x20, so 0x7f counts
// as plain.
bool isPlainAscii(char16_t u)
{
    return u >= 0x20 && u < 0x80 && u != '"' && u != '\\';
}

} // namespace

// The two quotes are the 2 in jsonStringBound; the body accounts for the rest.
char* writeJsonString(char* at, QStringView text)
{
    *at++ = '"';
    at = writeJsonStringBody(at, text);
    *at++ = '"';
    return at;
}

// Latin-1 codes equal the first 256 Unicode code points, so a byte from 0x80 up becomes two UTF-8
// bytes: 0xe9 gives 0xc3 0xa9.
char* writeJsonStringBody(char* at, QLatin1StringView text)
{
    for (const char c : text) {
        // Goes through unsigned char because char may be signed: 0xe9 would otherwise widen to
        // 0xffe9 and miss the branches below.
        const auto u = char16_t(static_cast<unsigned char>(c));
        if (isPlainAscii(u)) {
            *at++ = c;
        } else if (u < 0x80) {
            at = writeAsciiEscape(at, u);
        } else {
            *at++ = char(0xc0 | (u >> 6));
            *at++ = char(0x80 | (u & 0x3f));
        }
    }
    return at;
}

// Turns UTF-16 into UTF-8 by the size of each unit: 0x20ac becomes the three bytes 0xe2 0x82 0xac.
// A surrogate pair takes four bytes for two units, and an escape at most six for one, which is
// what the bound of six per unit rests on.
char* writeJsonStringBody(char* at, QStringView text)
{
    const char16_t* unit = text.utf16();
    const char16_t* const end = unit + text.size();
    while (unit != end) {
        // The pointer has already moved on, so the surrogate branch below finds the following unit
        // at *unit and must compare with end before reading it.
        const char16_t u = *unit++;
        if (isPlainAscii(u)) {
            *at++ = char(u);
        } else if (u < 0x80) {
            at = writeAsciiEscape(at, u);
        } else if (u < 0x800) {
            *at++ = char(0xc0 | (u >> 6));
            *at++ = char(0x80 | (u & 0x3f));
        } else if (!QChar::isSurrogate(u)) {
            *at++ = char(0xe0 | (u >> 12));
            *at++ = char(0x80 | ((u >> 6) & 0x3f));
            *at++ = char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && unit != end && QChar::isLowSurrogate(*unit)) {
            // A surrogate pair (an emoji in a file name) is one character of four bytes.
            const char32_t c = QChar::surrogateToUcs4(u, *unit++);
            *at++ = char(0xf0 | (c >> 18));
            *at++ = char(0x80 | ((c >> 12) & 0x3f));
            *at++ = char(0x80 | ((c >> 6) & 0x3f));
            *at++ = char(0x80 | (c & 0x3f));
        } else {
            // A lone surrogate has no UTF-8 form.
            *at++ = '\\';
            *at++ = 'u';
            *at++ = kHex[u >> 12];
            *at++ = kHex[(u >> 8) & 0xf];
            *at++ = kHex[(u >> 4) & 0xf];
            *at++ = kHex[u & 0xf];
        }
    }
    return at;
}

void appendJsonString(QByteArray& out, const QString& text)
{
    const qsizetype from = out.size();
    // Grows once to the worst case and cuts back to what was written. For "a" after 10 bytes the
    // bound is 8, so the size goes to 18, three bytes are written, and 13 remain.
    out.resize(from + jsonStringBound(text));
    // Taken after the resize, which may move the buffer; that is why the start is remembered as an
    // offset and not as a pointer.
    char* const begin = out.data();
    out.truncate(writeJsonString(begin + from, text) - begin);
}

// Call only when type() is Integer. A kept number that is a double answers 0 here, and a variant
// holding another type makes std::get throw.
qint64 JsonValue::integerValue() const
{
    if (const auto* kept = std::get_if<std::shared_ptr<const KeptNumber>>(&m_value)) {
        return (*kept)->integer;
    }
    return std::get<qint64>(m_value);
}

double JsonValue::doubleValue() const
{
    if (const auto* kept = std::get_if<std::shared_ptr<const KeptNumber>>(&m_value)) {
        return (*kept)->number;
    }
    return std::get<double>(m_value);
}

// The pointer leads into the shared KeptNumber and stays valid only while some JsonValue holds it.
const QByteArray* JsonValue::numberText() const
{
    const auto* kept = std::get_if<std::shared_ptr<const KeptNumber>>(&m_value);
    return kept ? &(*kept)->text : nullptr;
}

JsonValue JsonValue::readAs(JsonValue number, const QByteArray& text)
{
    Q_ASSERT(number.isNumber() && !number.numberText());
    // Formats the number and compares: the double 1.5 read from "1.5" stays plain, while read from
    // "1.50" it goes on to keep its text. Most numbers thus need no allocation of their own in the
    // result.
    if (number.toJsonText() == text) {
        return number;
    }
    auto kept = std::make_shared<KeptNumber>();
    kept->integral = number.isInteger();
    kept->integer = kept->integral ? number.integerValue() : 0;
    kept->number = kept->integral ? 0.0 : number.doubleValue();
    kept->text = text;
    JsonValue result;
    // Shared as const, so copies of the value can use one KeptNumber without the cloning that
    // insert and append do.
    result.m_value = std::shared_ptr<const KeptNumber>(std::move(kept));
    return result;
}

qint64 JsonValue::toInteger() const
{
    if (type() == Type::Integer) {
        return integerValue();
    }
    if (type() == Type::Double) {
        const double d = doubleValue();
        // Infinity and NaN both answer 0, so infinity does not reach the limits below.
        if (!std::isfinite(d)) {
            return 0;
        }
        // Converting a double outside the qint64 range is undefined. 9.2e18 lies just under the
        // limit of about 9.223e18, so what passes both checks can be cast; 9.21e18 already answers
        // the maximum.
        if (d >= 9.2e18) {
            return std::numeric_limits<qint64>::max();
        }
        if (d <= -9.2e18) {
            return std::numeric_limits<qint64>::min();
        }
        return qint64(d); // truncation towards zero
    }
    return 0;
}

double JsonValue::toDouble() const
{
    if (type() == Type::Double) {
        return doubleValue();
    }
    // Integers beyond 2^53 may be rounded here.
    if (type() == Type::Integer) {
        return double(integerValue());
    }
    return 0.0;
}

JsonValue::JsonValue(Object value)
    : m_value(std::make_shared<ObjectData>())
{
    ObjectData& data = *std::get<std::shared_ptr<ObjectData>>(m_value);
    data.members = std::move(value);
    // Seven members stay without an index, eight get one. It is built after the move because it
    // reads the stored members.
    if (data.members.size() >= kIndexedObjectMembers) {
        data.indexMembers();
    }
}

// The stored positions stay right because insert replaces a member in place or appends at the end.
// Code that removes or reorders members would have to rebuild the index.
void JsonValue::ObjectData::indexMembers()
{
    // A name given twice is found at its first place, as a scan would find it.
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (!index.contains(members[i].first)) {
            index.insert(members[i].first, i);
        }
    }
}

const JsonValue::Array& JsonValue::toArray() const
{
    return isArray() ? *std::get<std::shared_ptr<Array>>(m_value) : kEmptyArray;
}

const JsonValue::Object& JsonValue::toObject() const
{
    return isObject() ? std::get<std::shared_ptr<ObjectData>>(m_value)->members : kEmptyObject;
}

// The pointer leads into the member list, so a later insert on this value can invalidate it.
const JsonValue* JsonValue::member(QStringView key) const
{
    if (!isObject()) {
        return nullptr;
    }
    const ObjectData& data = *std::get<std::shared_ptr<ObjectData>>(m_value);
    // An empty index means a small object, since the index is filled as soon as the member count
    // reaches the threshold.
    if (data.index.isEmpty()) {
        for (const auto& [name, value] : data.members) {
            if (name == key) {
                return &value;
            }
        }
        return nullptr;
    }
    const auto found = data.index.constFind(key.toString());
    return found == data.index.cend() ? nullptr : &data.members[*found].second;
}

JsonValue& JsonValue::insert(const QString& key, JsonValue value)
{
    Q_ASSERT(isObject());
    auto& shared = std::get<std::shared_ptr<ObjectData>>(m_value);
    // Another JsonValue shares these members, so this one takes its own copy first; without it the
    // other value would change as well.
    if (shared.use_count() > 1) {
        shared = std::make_shared<ObjectData>(*shared);
    }
    ObjectData& data = *shared;
    if (data.index.isEmpty()) {
        for (auto& [name, existing] : data.members) {
            if (name == key) {
                // The replaced member keeps its place: setting a to 3 in {"a":1,"b":2} gives
                // {"a":3,"b":2}.
                existing = std::move(value);
                return *this;
            }
        }
        data.members.append({ key, std::move(value) });
        // The member that reaches the threshold indexes all earlier ones too, and from then on
        // insert takes the path below.
        if (data.members.size() >= kIndexedObjectMembers) {
            data.indexMembers();
        }
        return *this;
    }
    if (const auto found = data.index.constFind(key); found != data.index.cend()) {
        data.members[*found].second = std::move(value);
        return *this;
    }
    // The position is the size before the append: with 8 members the new one is at 8. Swapping the
    // two lines would store a position one too high.
    data.index.insert(key, data.members.size());
    data.members.append({ key, std::move(value) });
    return *this;
}

JsonValue& JsonValue::append(JsonValue value)
{
    Q_ASSERT(isArray());
    auto& shared = std::get<std::shared_ptr<Array>>(m_value);
    // Clones as insert does. Appending a copy of an array to itself also lands here, because the
    // argument shares the data, so no value ends up containing itself.
    if (shared.use_count() > 1) {
        shared = std::make_shared<Array>(*shared);
    }
    shared->append(std::move(value));
    return *this;
}

QByteArray JsonValue::toJsonText() const
{
    QByteArray out;
    write(out, *this);
    return out;
}

QString JsonValue::textForm() const
{
    // A string comes back without quotes or escapes, so the string "null" and the null value give
    // the same text.
    if (isString()) {
        return toString();
    }
    return QString::fromUtf8(toJsonText());
}

QString JsonValue::kindName() const
{
    switch (type()) {
    case Type::Null:
        return QStringLiteral("null");
    case Type::Bool:
        return QStringLiteral("a boolean");
    case Type::Integer:
    case Type::Double:
        return QStringLiteral("a number");
    case Type::String:
        return QStringLiteral("a string");
    case Type::Array:
        return QStringLiteral("a list");
    case Type::Object:
        return QStringLiteral("an object");
    }
    return {};
}

// Loses what QJsonValue cannot hold: a kept number text is dropped for its value, object members
// end up sorted by key, and of a repeated name the last value wins.
QJsonValue JsonValue::toQJson() const
{
    switch (type()) {
    case Type::Null:
        return QJsonValue(QJsonValue::Null);
    case Type::Bool:
        return toBool();
    case Type::Integer:
        return toInteger();
    case Type::Double:
        return toDouble();
    case Type::String:
        return toString();
    case Type::Array: {
        QJsonArray array;
        for (const JsonValue& element : toArray()) {
            array.append(element.toQJson());
        }
        return array;
    }
    case Type::Object: {
        QJsonObject object;
        for (const auto& [key, value] : toObject()) {
            object.insert(key, value.toQJson());
        }
        return object;
    }
    }
    return {};
}

JsonValue JsonValue::fromQJson(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    // Undefined, which Qt gives for an absent member, becomes null.
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        const QVariant variant = value.toVariant();
        if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int) {
            return variant.toLongLong();
        }
        return value.toDouble();
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        Array array;
        for (const QJsonValue& element : value.toArray()) {
            array.append(fromQJson(element));
        }
        return array;
    }
    case QJsonValue::Object: {
        Object object;
        // Held in a local because toObject() returns by value: begin and end must come from the
        // same object.
        const QJsonObject source = value.toObject();
        for (auto it = source.begin(); it != source.end(); ++it) {
            object.append({ it.key(), fromQJson(it.value()) });
        }
        return object;
    }
    }
    return {};
}

bool JsonValue::operator==(const JsonValue& other) const
{
    // Numbers compare by value across both types, so 5 equals 5.0, and a kept text plays no part.
    // Two integers are compared as such, because as doubles 2^53 and 2^53 + 1 would be equal.
    if (isNumber() && other.isNumber()) {
        if (isInteger() && other.isInteger()) {
            return toInteger() == other.toInteger();
        }
        return toDouble() == other.toDouble();
    }
    if (type() != other.type()) {
        return false;
    }
    switch (type()) {
    case Type::Null:
        return true;
    case Type::Bool:
        return toBool() == other.toBool();
    case Type::String:
        return toString() == other.toString();
    case Type::Array:
        return toArray() == other.toArray();
    case Type::Object:
        // Members are compared in their order, so {"a":1,"b":2} differs from {"b":2,"a":1}.
        return toObject() == other.toObject();
    default:
        return false;
    }
}

} // namespace wendaro
