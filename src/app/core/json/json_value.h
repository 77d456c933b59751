#pragma once

#include <memory>
#include <optional>
#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <utility>
#include <variant>

namespace wendaro {

// A JSON value whose objects keep their members in insertion order, so that records are
// written with their fields in declaration order (QJsonObject sorts its keys).
class JsonValue {
public:
    enum class Type { Null, Bool, Integer, Double, String, Array, Object };
    using Array = QList<JsonValue>;
    using Member = std::pair<QString, JsonValue>;
    using Object = QList<Member>;

    JsonValue() = default;
    JsonValue(std::nullptr_t) { }
    JsonValue(bool value)
        : m_value(value)
    {
    }
    JsonValue(int value)
        : m_value(qint64(value))
    {
    }
    JsonValue(qint64 value)
        : m_value(value)
    {
    }
    JsonValue(double value)
        : m_value(value)
    {
    }
    JsonValue(const char* value)
        : m_value(QString::fromUtf8(value))
    {
    }
    JsonValue(QString value)
        : m_value(std::move(value))
    {
    }
    JsonValue(Array value)
        : m_value(std::make_shared<Array>(std::move(value)))
    {
    }
    JsonValue(Object value);

    static JsonValue object() { return JsonValue(Object {}); }
    static JsonValue array() { return JsonValue(Array {}); }

    Type type() const
    {
        if (const auto* kept = std::get_if<std::shared_ptr<const KeptNumber>>(&m_value)) {
            return (*kept)->integral ? Type::Integer : Type::Double;
        }
        return Type(m_value.index());
    }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isNumber() const { return type() == Type::Integer || type() == Type::Double; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isObject() const { return type() == Type::Object; }

    bool toBool() const { return isBool() ? std::get<bool>(m_value) : false; }
    qint64 toInteger() const;
    double toDouble() const;
    QString toString() const { return isString() ? std::get<QString>(m_value) : QString(); }
    const Array& toArray() const;
    const Object& toObject() const;

    // Object access: the member's value, or nullptr when absent (or this is no object).
    const JsonValue* member(QStringView key) const;
    // Appends (or replaces) a member; only valid on objects.
    JsonValue& insert(const QString& key, JsonValue value);
    // Appends an element; only valid on arrays.
    JsonValue& append(JsonValue value);

    // The text a number was read as, when parseKeepingNumberTexts kept it; else nullptr.
    const QByteArray* numberText() const;

    // The standard compact JSON text; a number with a kept text is written as that text.
    QByteArray toJsonText() const;
    // The text a value becomes where a text is expected: a string as is, anything else as
    // its JSON text (5, true, [1,2]).
    QString textForm() const;
    // A word for error messages: "a string", "a number", "null", ...
    QString kindName() const;

    QJsonValue toQJson() const;
    static JsonValue fromQJson(const QJsonValue& value);
    // Parses standard JSON text (one value, any kind) keeping object members in their
    // order; nullopt with *error filled when it is not valid JSON. Numbers without fraction
    // or exponent that fit 64 bits become integers. A repeated key keeps its last value.
    static std::optional<JsonValue> parse(const QByteArray& text, QString* error = nullptr);
    // The same, for a text that is to be written back: a number whose text is not the one
    // toJsonText would write for its value (-0, 1.50, 1e400, an integer beyond 64 bits) keeps
    // the text it was read as, and toJsonText writes that text again. Its value is the one
    // parse() reads.
    static std::optional<JsonValue> parseKeepingNumberTexts(const QByteArray& text, QString* error = nullptr);

    bool operator==(const JsonValue& other) const;

private:
    friend class JsonParser;

    // A number read from a text that is written back as it was read.
    struct KeptNumber {
        bool integral = false;
        qint64 integer = 0;
        double number = 0;
        QByteArray text;
    };
    // `number` read from `text`: plain when toJsonText writes it as `text`, else keeping `text`.
    static JsonValue readAs(JsonValue number, const QByteArray& text);
    qint64 integerValue() const;
    double doubleValue() const;

    // The members in their order, and beside them, once an object has grown past a few
    // members, where each name first appears: a body of many keys parses in linear time.
    struct ObjectData {
        Object members;
        QHash<QString, qsizetype> index;

        void indexMembers();
    };

    std::variant<std::monostate, bool, qint64, double, QString, std::shared_ptr<Array>,
        std::shared_ptr<ObjectData>, std::shared_ptr<const KeptNumber>>
        m_value;
};

} // namespace wendaro
