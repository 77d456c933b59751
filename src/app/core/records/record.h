#pragma once

// Records: immutable values with one field list each, from which the JSON object form,
// decoding with failure paths, hashing and the text form are derived. Equality is the
// defaulted member-wise one (same field order as the list).
//
//   struct Device {
//       WENDARO_RECORD(Device)
//       QString ip;
//       std::optional<QString> deviceModel;   // nullable
//       static auto fields() { return std::tuple {
//           wendaro::field("ip", &Device::ip),
//           wendaro::field("deviceModel", &Device::deviceModel) }; }
//   };
//
// A field marked optionalField() may be absent and then keeps its member initializer (its
// default); a required field of non-nullable type that is absent or null fails with
// "Parameter <key> is missing."; an unmappedField() holds a value without a JSON form: it is
// written as null while it holds nothing, encoding fails while it holds a value, and
// decoding leaves it empty.
//
// A record may have a member normalize() that fixes up its fields; it runs after every
// decode and every with(). with(&R::field, value) is the copy-with operation: a nullable
// field given std::nullopt is cleared, a non-nullable field given std::nullopt (or an empty
// std::optional) keeps its value.

#include "core/json/json_value.h"
#include "core/records/enum_names.h"
#include "core/records/mapping_error.h"

#include <concepts>
#include <functional>
#include <limits>
#include <optional>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <tuple>
#include <type_traits>

namespace wendaro {

template <class R, class T> struct FieldSpec {
    using Record = R;
    using Type = T;
    const char* name;
    T R::*member;
    bool optional;
    bool mapped;
};

template <class R, class T> constexpr FieldSpec<R, T> field(const char* name, T R::*member)
{
    return { name, member, false, true };
}

template <class R, class T> constexpr FieldSpec<R, T> optionalField(const char* name, T R::*member)
{
    return { name, member, true, true };
}

template <class R, class T> constexpr FieldSpec<R, T> unmappedField(const char* name, T R::*member)
{
    return { name, member, true, false };
}

#define WENDARO_RECORD(Name)                                                                                 \
    static QString recordName()                                                                              \
    {                                                                                                        \
        return QStringLiteral(#Name);                                                                        \
    }                                                                                                        \
    bool operator==(const Name&) const = default;                                                            \
    template <class FieldType, class Value> Name with(FieldType Name::*member, Value&& value) const          \
    {                                                                                                        \
        Name copy = *this;                                                                                   \
        ::wendaro::detail::assignGiven(copy.*member, std::forward<Value>(value));                            \
        ::wendaro::detail::normalizeRecord(copy);                                                            \
        return copy;                                                                                         \
    }

template <class T>
concept RecordType = requires
{
    {
        T::recordName()
        } -> std::convertible_to<QString>;
    T::fields();
};

template <class T>
concept MappedEnum = std::is_enum_v<T> && requires(T value)
{
    {
        enumValueNames(value)
        } -> std::convertible_to<QStringList>;
};

template <class T> struct IsOptional : std::false_type {
};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {
    using Inner = T;
};
template <class T> struct IsList : std::false_type {
};
template <class T> struct IsList<QList<T>> : std::true_type {
    using Element = T;
};
template <class T> struct IsSet : std::false_type {
};
template <class T> struct IsSet<QSet<T>> : std::true_type {
    using Element = T;
};
template <class T> struct IsMap : std::false_type {
};
template <class T> struct IsMap<QMap<QString, T>> : std::true_type {
    using Value = T;
};

// The date-time forms of the record conventions.
QString dateTimeToJsonText(const QDateTime& time); // 2025-03-01T09:30:00.000Z (UTC)
QString dateTimeToText(const QDateTime& time); // 2025-03-01 09:30:00.000Z, no Z for local time
// ISO 8601: a date, optionally a time ("T" or a blank before it, fraction digits beyond
// milliseconds dropped) and "Z" or an offset, which give a UTC value; without them the value
// is local time. Years beyond four digits carry a sign and six digits.
std::optional<QDateTime> dateTimeFromJsonText(const QString& text);

namespace detail {

template <class R> void normalizeRecord(R& record)
{
    if constexpr (requires { record.normalize(); }) {
        record.normalize();
    }
}

// The assignment of with(): "no value" keeps a non-nullable field and clears a nullable one.
template <class Field, class Value> void assignGiven(Field& field, Value&& value)
{
    using Given = std::remove_cvref_t<Value>;
    if constexpr (!IsOptional<Field>::value && std::is_same_v<Given, std::nullopt_t>) {
        return;
    } else if constexpr (!IsOptional<Field>::value && IsOptional<Given>::value) {
        if (value) {
            field = *std::forward<Value>(value);
        }
    } else {
        field = std::forward<Value>(value);
    }
}

// Whether a value without a JSON form holds nothing (an empty optional, pointer or function).
template <class T> bool holdsNoValue(const T& value)
{
    if constexpr (IsOptional<T>::value) {
        return !value.has_value();
    } else if constexpr (std::is_constructible_v<bool, const T&>) {
        return !bool(value);
    } else {
        return false;
    }
}

// A decoded integer narrowed to the field's type, saturating instead of wrapping around, so
// that an out-of-range number stays out of range (a port of 2^32 + 80 must not become 80).
template <class T> T narrowInteger(qint64 value)
{
    if constexpr (sizeof(T) >= sizeof(qint64)) {
        return T(value);
    } else {
        const qint64 low = qint64(std::numeric_limits<T>::min());
        const qint64 high = qint64(std::numeric_limits<T>::max());
        return T(value < low ? low : value > high ? high : value);
    }
}

QString enumMismatchCause(const QString& text);
QString doubleText(double value);
[[noreturn]] void failDecode(const QString& path, const QString& cause);
[[noreturn]] void failEncode(const QString& path, const QString& cause);
std::optional<double> parseNumber(const QString& text);

inline size_t combineHash(size_t seed, size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// How a decode takes a member whose JSON kind is not its field's own: converted by the
// record conventions (the number 5 read as the text 5, the text 10 as the integer 10), or
// refused (a text field takes only a string, an integer field only a number without
// fraction or exponent that fits 64 bits, a boolean only true or false).
enum class JsonKinds { converted, exact };

[[noreturn]] void failKind(
    QString& path, const QString& typeName, const QString& expected, const JsonValue& found);

template <class T> JsonValue encodeValue(const T& value, QString& path);
template <class T, JsonKinds Kinds = JsonKinds::converted>
T decodeValue(const JsonValue& value, QString& path);
template <class T> QString valueText(const T& value);
template <class T> size_t valueHash(const T& value);

template <class R> JsonValue encodeRecord(const R& record, QString& path)
{
    JsonValue object = JsonValue::object();
    const int mark = int(path.size());
    path += QLatin1Char('(') + R::recordName() + QLatin1Char(')');
    std::apply(
        [&](const auto&... spec) {
            (
                [&] {
                    const int fieldMark = int(path.size());
                    path += QLatin1Char('.') + QLatin1String(spec.name);
                    if (!spec.mapped) {
                        if (!holdsNoValue(record.*(spec.member))) {
                            failEncode(path, QStringLiteral("The value has no JSON form."));
                        }
                        object.insert(QString::fromLatin1(spec.name), JsonValue());
                    } else {
                        object.insert(
                            QString::fromLatin1(spec.name), encodeValue(record.*(spec.member), path));
                    }
                    path.truncate(fieldMark);
                }(),
                ...);
        },
        R::fields());
    path.truncate(mark);
    return object;
}

template <class R, JsonKinds Kinds = JsonKinds::converted>
R decodeRecord(const JsonValue& value, QString& path)
{
    const int mark = int(path.size());
    path += QLatin1Char('(') + R::recordName() + QLatin1Char(')');
    if (!value.isObject()) {
        failDecode(path, QStringLiteral("Expected an object, found ") + value.kindName() + QLatin1Char('.'));
    }
    R record {};
    std::apply(
        [&](const auto&... spec) {
            (
                [&] {
                    using FieldType = typename std::decay_t<decltype(spec)>::Type;
                    if (!spec.mapped) {
                        return;
                    }
                    const QString key = QString::fromLatin1(spec.name);
                    const JsonValue* member = value.member(key);
                    const bool present = member && !member->isNull();
                    const int fieldMark = int(path.size());
                    path += QLatin1Char('.') + key;
                    if (!present) {
                        if constexpr (IsOptional<FieldType>::value) {
                            if (!spec.optional) {
                                record.*(spec.member) = std::nullopt;
                            }
                        } else if (!spec.optional) {
                            failDecode(
                                path, QStringLiteral("Parameter ") + key + QStringLiteral(" is missing."));
                        }
                    } else {
                        record.*(spec.member) = decodeValue<FieldType, Kinds>(*member, path);
                    }
                    path.truncate(fieldMark);
                }(),
                ...);
        },
        R::fields());
    normalizeRecord(record);
    path.truncate(mark);
    return record;
}

template <class T> JsonValue encodeValue(const T& value, QString& path)
{
    if constexpr (IsOptional<T>::value) {
        return value ? encodeValue(*value, path) : JsonValue();
    } else if constexpr (std::is_same_v<T, QString>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        return value;
    } else if constexpr (std::is_integral_v<T>) {
        return qint64(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return double(value);
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        return value.isValid() ? JsonValue(dateTimeToJsonText(value)) : JsonValue();
    } else if constexpr (MappedEnum<T>) {
        return enumName(value);
    } else if constexpr (RecordType<T>) {
        return encodeRecord(value, path);
    } else if constexpr (std::is_same_v<T, JsonValue>) {
        return value;
    } else if constexpr (IsList<T>::value || IsSet<T>::value) {
        JsonValue array = JsonValue::array();
        for (const auto& element : value) {
            array.append(encodeValue(element, path));
        }
        return array;
    } else if constexpr (IsMap<T>::value) {
        JsonValue object = JsonValue::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            object.insert(it.key(), encodeValue(it.value(), path));
        }
        return object;
    } else {
        failEncode(path, QStringLiteral("The value has no JSON form."));
    }
}

template <class T, JsonKinds Kinds> T decodeValue(const JsonValue& value, QString& path)
{
    constexpr bool exact = Kinds == JsonKinds::exact;
    if constexpr (IsOptional<T>::value) {
        if (value.isNull()) {
            return std::nullopt;
        }
        return decodeValue<typename IsOptional<T>::Inner, Kinds>(value, path);
    } else if constexpr (std::is_same_v<T, QString>) {
        if (exact && !value.isString()) {
            failKind(path, QStringLiteral("String"), QStringLiteral("a string"), value);
        }
        return value.textForm();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (exact && !value.isBool()) {
            failKind(path, QStringLiteral("bool"), QStringLiteral("true or false"), value);
        }
        if (value.isNumber()) {
            return value.toDouble() != 0.0;
        }
        return value.textForm() == QLatin1String("true");
    } else if constexpr (std::is_integral_v<T>) {
        if (exact && !value.isInteger()) {
            failKind(path, QStringLiteral("int"), QStringLiteral("a whole number within 64 bits"), value);
        }
        if (value.isNumber()) {
            return narrowInteger<T>(value.toInteger());
        }
        const std::optional<double> number = parseNumber(value.textForm());
        if (!number) {
            path += QStringLiteral("(int)");
            failDecode(path, QStringLiteral("Invalid number: ") + value.textForm());
        }
        return narrowInteger<T>(JsonValue(*number).toInteger());
    } else if constexpr (std::is_floating_point_v<T>) {
        if (exact && !value.isNumber()) {
            failKind(path, QStringLiteral("double"), QStringLiteral("a number"), value);
        }
        if (value.isNumber()) {
            return T(value.toDouble());
        }
        const std::optional<double> number = parseNumber(value.textForm());
        if (!number) {
            path += QStringLiteral("(double)");
            failDecode(path, QStringLiteral("Invalid double: ") + value.textForm());
        }
        return T(*number);
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        if (value.isString()) {
            const std::optional<QDateTime> time = dateTimeFromJsonText(value.toString());
            if (!time) {
                path += QStringLiteral("(DateTime)");
                failDecode(path, QStringLiteral("Invalid date format: ") + value.toString());
            }
            return *time;
        }
        if (value.isNumber()) {
            return QDateTime::fromMSecsSinceEpoch(value.toInteger(), Qt::LocalTime);
        }
        path += QStringLiteral("(DateTime)");
        failDecode(path,
            QStringLiteral("Expected a string or a number, found ") + value.kindName() + QLatin1Char('.'));
    } else if constexpr (MappedEnum<T>) {
        if (exact && !value.isString()) {
            failKind(path, enumTypeName(T {}), QStringLiteral("a string"), value);
        }
        path += QLatin1Char('(') + enumTypeName(T {}) + QLatin1Char(')');
        const QString text = value.textForm();
        if (const std::optional<T> known = enumFromName(T {}, text)) {
            path.chop(enumTypeName(T {}).size() + 2);
            return *known;
        }
        if (const std::optional<T> fallback = enumFallback(T {})) {
            path.chop(enumTypeName(T {}).size() + 2);
            return *fallback;
        }
        path += QLatin1Char('[') + text + QLatin1Char(']');
        failDecode(path, enumMismatchCause(text));
    } else if constexpr (RecordType<T>) {
        return decodeRecord<T, Kinds>(value, path);
    } else if constexpr (std::is_same_v<T, JsonValue>) {
        return value;
    } else if constexpr (IsList<T>::value || IsSet<T>::value) {
        using Element = typename T::value_type;
        if (!value.isArray()) {
            failDecode(path, QStringLiteral("Expected a list, found ") + value.kindName() + QLatin1Char('.'));
        }
        T result;
        int index = 0;
        for (const JsonValue& element : value.toArray()) {
            const int mark = int(path.size());
            path += QLatin1Char('[') + QString::number(index++) + QLatin1Char(']');
            result.insert(result.end(), decodeValue<Element, Kinds>(element, path));
            path.truncate(mark);
        }
        return result;
    } else if constexpr (IsMap<T>::value) {
        if (!value.isObject()) {
            failDecode(
                path, QStringLiteral("Expected an object, found ") + value.kindName() + QLatin1Char('.'));
        }
        T result;
        for (const auto& [key, member] : value.toObject()) {
            const int mark = int(path.size());
            path += QLatin1Char('.') + key;
            result.insert(key, decodeValue<typename IsMap<T>::Value, Kinds>(member, path));
            path.truncate(mark);
        }
        return result;
    } else {
        static_assert(sizeof(T) == 0, "no JSON form for this field type");
    }
}

template <class R> QString recordText(const R& record)
{
    QString text = R::recordName() + QLatin1Char('(');
    bool first = true;
    std::apply(
        [&](const auto&... spec) {
            (
                [&] {
                    if (!first) {
                        text += QStringLiteral(", ");
                    }
                    first = false;
                    text
                        += QLatin1String(spec.name) + QStringLiteral(": ") + valueText(record.*(spec.member));
                }(),
                ...);
        },
        R::fields());
    return text + QLatin1Char(')');
}

template <class T> QString valueText(const T& value)
{
    if constexpr (IsOptional<T>::value) {
        return value ? valueText(*value) : QStringLiteral("null");
    } else if constexpr (std::is_same_v<T, QString>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    } else if constexpr (std::is_integral_v<T>) {
        return QString::number(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return doubleText(double(value));
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        return value.isValid() ? dateTimeToText(value) : QStringLiteral("null");
    } else if constexpr (MappedEnum<T>) {
        return enumText(value);
    } else if constexpr (RecordType<T>) {
        return recordText(value);
    } else if constexpr (std::is_same_v<T, JsonValue>) {
        return value.textForm();
    } else if constexpr (IsList<T>::value || IsSet<T>::value) {
        QStringList parts;
        for (const auto& element : value) {
            parts.append(valueText(element));
        }
        const bool set = IsSet<T>::value;
        return QLatin1Char(set ? '{' : '(') + parts.join(QStringLiteral(", ")) + QLatin1Char(set ? '}' : ')');
    } else if constexpr (IsMap<T>::value) {
        QStringList parts;
        for (auto it = value.begin(); it != value.end(); ++it) {
            parts.append(it.key() + QStringLiteral(": ") + valueText(it.value()));
        }
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    } else if constexpr (requires { value.toString(); }) {
        return value.toString();
    } else if constexpr (requires { value ? 1 : 0; }) {
        return value ? QStringLiteral("Instance") : QStringLiteral("null");
    } else {
        return QStringLiteral("Instance");
    }
}

template <class T> size_t valueHash(const T& value)
{
    if constexpr (IsOptional<T>::value) {
        return value ? combineHash(1, valueHash(*value)) : 0;
    } else if constexpr (MappedEnum<T>) {
        return size_t(value) + 1;
    } else if constexpr (RecordType<T>) {
        size_t seed = qHash(T::recordName());
        std::apply(
            [&](const auto&... spec) { ((seed = combineHash(seed, valueHash(value.*(spec.member)))), ...); },
            T::fields());
        return seed;
    } else if constexpr (IsList<T>::value) {
        size_t seed = 7;
        for (const auto& element : value) {
            seed = combineHash(seed, valueHash(element));
        }
        return seed;
    } else if constexpr (IsSet<T>::value) {
        size_t sum = 11; // order-independent
        for (const auto& element : value) {
            sum += valueHash(element);
        }
        return sum;
    } else if constexpr (IsMap<T>::value) {
        size_t sum = 13;
        for (auto it = value.begin(); it != value.end(); ++it) {
            sum += combineHash(qHash(it.key()), valueHash(it.value()));
        }
        return sum;
    } else if constexpr (std::is_same_v<T, JsonValue>) {
        return qHash(value.toJsonText());
    } else if constexpr (requires { qHash(value); }) {
        return qHash(value);
    } else if constexpr (requires { std::hash<T> {}(value); }) {
        return std::hash<T> {}(value);
    } else {
        return 0;
    }
}

} // namespace detail

// The JSON object form of a record (fields in declaration order, absent values as null).
template <RecordType R> JsonValue toMap(const R& record)
{
    QString path;
    return detail::encodeRecord(record, path);
}

template <RecordType R> QByteArray toJsonText(const R& record)
{
    return toMap(record).toJsonText();
}

// The object form of `record` written over `read`, the object that `asRead` was decoded
// from: a field that still holds the value read keeps its member as it was read (an enum name
// this version does not know, a number written in another form), a changed one is written
// anew, and members that are no field stay as they were. Not an object: the plain object form.
template <RecordType R> JsonValue toMapOver(const R& record, const R& asRead, JsonValue read)
{
    if (!read.isObject()) {
        return toMap(record);
    }
    QString path = QLatin1Char('(') + R::recordName() + QLatin1Char(')');
    std::apply(
        [&](const auto&... spec) {
            (
                [&] {
                    if (spec.mapped && !(record.*(spec.member) == asRead.*(spec.member))) {
                        read.insert(
                            QString::fromLatin1(spec.name), detail::encodeValue(record.*(spec.member), path));
                    }
                }(),
                ...);
        },
        R::fields());
    return read;
}

// Decodes a record; fails with a MappingError naming the path and the cause.
template <RecordType R> R fromMap(const JsonValue& value)
{
    QString path;
    return detail::decodeRecord<R>(value, path);
}

template <RecordType R> R fromJsonText(const QByteArray& text)
{
    QString error;
    const std::optional<JsonValue> value = JsonValue::parse(text, &error);
    if (!value) {
        throw MappingError(
            QStringLiteral("decode"), QLatin1Char('(') + R::recordName() + QLatin1Char(')'), error);
    }
    return fromMap<R>(*value);
}

// fromMap for a value that must come with the JSON kind of each field's own type: a member
// of another kind fails the decode instead of being converted (see JsonKinds). For what a
// peer sends to be acted on, where a converted value would be a different request.
template <RecordType R> R fromMapWithExactKinds(const JsonValue& value)
{
    QString path;
    return detail::decodeRecord<R, detail::JsonKinds::exact>(value, path);
}

// Decodes a value of any mapped type (a list of records, an enum, ...).
template <class T> T decodeJson(const JsonValue& value)
{
    QString path;
    return detail::decodeValue<T>(value, path);
}

template <class T> JsonValue encodeJson(const T& value)
{
    QString path;
    return detail::encodeValue(value, path);
}

// The record's text form: Device(ip: 192.168.1.20, port: 41288, ...). A record that has a
// text form of its own (a member textForm()) uses it when printed by itself.
template <RecordType R> QString toText(const R& record)
{
    if constexpr (requires { record.textForm(); }) {
        return record.textForm();
    } else {
        return detail::recordText(record);
    }
}

template <RecordType R> size_t qHash(const R& record, size_t seed = 0)
{
    return detail::combineHash(seed, detail::valueHash(record));
}

} // namespace wendaro
