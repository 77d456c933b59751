/*
 * Checks how JSON values are written and read: exact output bytes, number types and texts, member
 * order, repeated keys and refused input. Most tests are tables that pass a text through parse()
 * and compare what toJsonText() writes. parseKeepingNumberTexts() is held against parse(), since
 * both must yield equal values and differ only in how numbers are written back. The larger texts
 * cover objects of thousands of members and the shapes from jsonShapes().
 */
#include "core/json/json_text.h"
#include "core/json/json_value.h"
#include "json_shapes.h"

#include <cmath>
#include <gtest/gtest.h>

namespace wendaro {
namespace {

TEST(JsonValueText, KeepsEveryCharacterAndEscapesControls)
{
    const QString text = QStringLiteral("Ferien 🌴 \"quoted\" back\\slash\n\t\x01 é");
    const QByteArray json = JsonValue(text).toJsonText();
    EXPECT_EQ(
        json, QByteArray("\"Ferien \xF0\x9F\x8C\xB4 \\\"quoted\\\" back\\\\slash\\n\\t\\u0001 \xC3\xA9\""));
    EXPECT_EQ(JsonValue::parse(json)->toString(), text);
}

// Each way a code unit is written: as itself, escaped by name, escaped by number, or as UTF-8
// of two, three or four bytes; a surrogate without its partner is escaped.
TEST(JsonValueText, WritesEachKindOfCodeUnitAsItsOwnBytes)
{
    struct Case {
        QString text;
        QByteArray expected;
    };
    // The characters sit on the borders of the UTF-8 lengths: U+007F is the last of one byte,
    // U+0080 and U+07FF the ends of two, U+0800 and U+FFFF of three, U+10000 and U+10FFFF of four.
    // U+D7FF and U+E000 are the neighbours of the surrogate range and must not be escaped. A low
    // surrogate followed by a high one is no pair, so both are escaped.
    const Case cases[] = {
        { QString(), "\"\"" },
        { QStringLiteral(" ~\x7f"), "\" ~\x7f\"" },
        { QStringLiteral("\"\\\b\f\n\r\t"), R"("\"\\\b\f\n\r\t")" },
        { QString(QChar(0x00)) + QChar(0x0b) + QChar(0x1f), R"("\u0000\u000b\u001f")" },
        { QString(QChar(0x80)) + QChar(0x7ff), "\"\xC2\x80\xDF\xBF\"" },
        { QString(QChar(0x800)) + QChar(0xd7ff) + QChar(0xe000) + QChar(0xffff),
            "\"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\"" },
        { QStringLiteral("\U00010000\U0010FFFF"), "\"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\"" },
        { QString(QChar(0xdbff)), R"("\udbff")" },
        { QString(QChar(0xdc00)) + QChar(0xd800), R"("\udc00\ud800")" },
        { QString(QChar(0xd800)) + QStringLiteral("x"), R"("\ud800x")" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JsonValue(c.text).toJsonText(), c.expected) << c.expected.toStdString();
        // Starting from a buffer that already holds a byte shows that appendJsonString() adds at
        // the end and keeps what is there.
        QByteArray appended = "[";
        appendJsonString(appended, c.text);
        EXPECT_EQ(appended, "[" + c.expected) << c.expected.toStdString();
    }
}

TEST(JsonValueText, WritesNumbersInTheirShortestForm)
{
    struct Case {
        JsonValue value;
        const char* expected;
    };
    // 2.0 keeps its fraction so that it reads back as a double, not an integer. 9007199254740993
    // is 2^53 + 1, which a double cannot hold, so it shows that integers do not pass through one.
    // JSON has no NaN, hence null. The first element names Case because the list's type cannot be
    // deduced from bare braces.
    for (const Case& c : { Case { 0.1, "0.1" }, { 2.0, "2.0" }, { -1.5, "-1.5" }, { 1e300, "1e+300" },
             { JsonValue(qint64(9007199254740993)), "9007199254740993" }, { std::nan(""), "null" } }) {
        EXPECT_EQ(c.value.toJsonText(), QByteArray(c.expected));
    }
}

TEST(JsonValueParse, KeepsMemberOrderAndLargeIntegers)
{
    const std::optional<JsonValue> value
        = JsonValue::parse(R"({"b":1,"a":[true,null,"x"],"big":9007199254740993})");
    ASSERT_TRUE(value);
    // The member b stays ahead of a: members are written in the order read, not sorted.
    EXPECT_EQ(value->toJsonText(), R"({"b":1,"a":[true,null,"x"],"big":9007199254740993})");
    EXPECT_EQ(value->member(u"big")->toInteger(), 9007199254740993);
    EXPECT_EQ(value->member(u"missing"), nullptr);
    EXPECT_EQ(JsonValue::parse("17")->toInteger(), 17);
}

TEST(JsonValueParse, ReadsEscapesNumbersAndRepeatedKeys)
{
    struct Case {
        QByteArray input;
        QByteArray written;
    };
    // 12345678901234567890 is above the largest qint64, 9223372036854775807, so it becomes a
    // double and loses its last digits. 1e999 overflows and is written as null, while 1e-999
    // underflows to 0.0. A repeated key keeps its first place but takes the last value, so a comes
    // out as 3 ahead of b.
    const Case cases[] = {
        // A surrogate pair becomes one character; a lone surrogate stays an escape.
        { R"( [ "\u00e9\ud83c\udf34\/\"" , "\ud800" ] )", "[\"\xC3\xA9\xF0\x9F\x8C\xB4/\\\"\",\"\\ud800\"]" },
        { R"([1.0, -0, 1e3, -12, 1E-2, 1e999, -1e999, 1e-999])", "[1.0,0,1000.0,-12,0.01,null,null,0.0]" },
        { R"([12345678901234567890])", "[12345678901234567000]" },
        { R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})" },
        { "\"caf\xC3\xA9\"", "\"caf\xC3\xA9\"" },
    };
    for (const Case& c : cases) {
        const std::optional<JsonValue> value = JsonValue::parse(c.input);
        ASSERT_TRUE(value) << c.input.toStdString();
        EXPECT_EQ(value->toJsonText(), c.written) << c.input.toStdString();
    }
    // A number written with a fraction stays a double even when its value is whole.
    EXPECT_EQ(JsonValue::parse("[1.0]")->toArray().first().type(), JsonValue::Type::Double);
}

// A text to be written back keeps each number's text; its values are the ones parse() reads.
TEST(JsonValueParse, KeepingNumberTextsWritesEveryNumberAsItWasRead)
{
    struct Case {
        QByteArray text;
        JsonValue::Type type;
        // Whether numberText() holds the original text, which is so only when writing the value
        // would give something else: 1.50 would come out as 1.5, but 2.0 comes out as 2.0.
        bool kept;
    };
    const Case cases[] = {
        { "123456789012345678901234567890", JsonValue::Type::Double, true },
        { "-98765432109876543210", JsonValue::Type::Double, true },
        { "1e400", JsonValue::Type::Double, true },
        { "-1e400", JsonValue::Type::Double, true },
        { "1e-400", JsonValue::Type::Double, true },
        { "-0", JsonValue::Type::Integer, true },
        { "-0.0", JsonValue::Type::Double, true },
        { "1.50", JsonValue::Type::Double, true },
        { "1E5", JsonValue::Type::Double, true },
        // Written the same from their values: nothing is kept for them.
        { "41288", JsonValue::Type::Integer, false },
        { "-12", JsonValue::Type::Integer, false },
        { "2.0", JsonValue::Type::Double, false },
        { "0.1", JsonValue::Type::Double, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::optional<JsonValue> kept = JsonValue::parseKeepingNumberTexts(c.text);
        const std::optional<JsonValue> plain = JsonValue::parse(c.text);
        ASSERT_TRUE(kept && plain);
        EXPECT_EQ(kept->toJsonText(), c.text);
        EXPECT_EQ(kept->type(), c.type);
        EXPECT_EQ(kept->numberText() != nullptr, c.kept);
        EXPECT_EQ(plain->numberText(), nullptr);
        EXPECT_EQ(kept->toInteger(), plain->toInteger());
        const double keptDouble = kept->toDouble();
        const double plainDouble = plain->toDouble();
        // -0.0 == 0.0 is true, so the sign is compared on its own; NaN equals nothing, itself
        // included, so the next check lets two NaNs pass as equal.
        EXPECT_EQ(std::signbit(keptDouble), std::signbit(plainDouble));
        EXPECT_TRUE(keptDouble == plainDouble || (std::isnan(keptDouble) && std::isnan(plainDouble)));
    }
    // Inside objects and lists, and in a copy changed elsewhere.
    const QByteArray nested = R"({"a":[1.50,-0,{"b":1e400}],"c":"1.50","d":7})";
    std::optional<JsonValue> value = JsonValue::parseKeepingNumberTexts(nested);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->toJsonText(), nested);
    // Equality looks at the values and not at the kept texts: the plain parse equals this one
    // although it would write 1.50 as 1.5.
    EXPECT_EQ(value, JsonValue::parse(nested));
    // Replacing d keeps its place, and the texts kept for the numbers beside it survive the
    // change.
    value->insert(QStringLiteral("d"), 8);
    EXPECT_EQ(value->toJsonText(), QByteArray(R"({"a":[1.50,-0,{"b":1e400}],"c":"1.50","d":8})"));
}

TEST(JsonValueParse, ManyKeysKeepTheirOrderLookupsAndLastValues)
{
    // Enough members that the object is indexed; every tenth key comes again later.
    QByteArray text = "{";
    for (int i = 0; i < 2000; ++i) {
        text += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    }
    for (int i = 0; i < 2000; i += 10) {
        text += "\"k" + QByteArray::number(i) + "\":\"again\",";
    }
    text += "\"last\":true}";
    const std::optional<JsonValue> value = JsonValue::parse(text);
    ASSERT_TRUE(value);
    const JsonValue::Object& members = value->toObject();
    // 2000 different keys and "last" make 2001; the 200 repeats add no member.
    ASSERT_EQ(members.size(), 2001);
    for (int i = 0; i < 2000; ++i) {
        const QString key = QStringLiteral("k") + QString::number(i);
        ASSERT_EQ(members[i].first, key) << "a repeated key keeps its first place";
        const JsonValue* member = value->member(key);
        ASSERT_TRUE(member) << i;
        // k10 came again and holds "again", still at index 10; k11 came once and holds 11.
        EXPECT_EQ(*member, i % 10 == 0 ? JsonValue("again") : JsonValue(i)) << i;
    }
    EXPECT_FALSE(value->member(u"k2000"));
    EXPECT_EQ(JsonValue::parse(value->toJsonText()), value);

    // A copy changed afterwards leaves the original and its lookups as they were.
    JsonValue copy = *value;
    copy.insert(QStringLiteral("k5"), JsonValue("changed"));
    copy.insert(QStringLiteral("added"), JsonValue(1));
    EXPECT_EQ(*value->member(u"k5"), JsonValue(5));
    EXPECT_FALSE(value->member(u"added"));
    EXPECT_EQ(*copy.member(u"k5"), JsonValue("changed"));
    // The insert of k5 replaced a value, so only "added" makes the copy longer than the original's
    // 2001.
    EXPECT_EQ(copy.toObject().size(), 2002);

    // An object built from a member list with a name given twice finds the first.
    const JsonValue built(JsonValue::Object { { QStringLiteral("a"), 1 }, { QStringLiteral("b"), 2 },
        { QStringLiteral("c"), 3 }, { QStringLiteral("d"), 4 }, { QStringLiteral("e"), 5 },
        { QStringLiteral("f"), 6 }, { QStringLiteral("g"), 7 }, { QStringLiteral("a"), 8 } });
    // The opposite of parsing, where the last value of a repeated key wins: here the lookup gives
    // 1, not the 8 at the end of the list.
    EXPECT_EQ(*built.member(u"a"), JsonValue(1));
}

TEST(JsonValueParse, RejectsAnythingButOneValue)
{
    // 500 levels must be accepted and 600 refused, so the nesting limit may lie anywhere from 500
    // to 599 without breaking this test.
    EXPECT_TRUE(JsonValue::parse(QByteArray(500, '[') + QByteArray(500, ']')));
    const QByteArray tooDeep = QByteArray(600, '[') + QByteArray(600, ']');
    // Among the refused are text after a complete value, a leading zero, a dot without digits, a
    // raw line break in a string, an unknown escape, a bad hex digit and a trailing comma. Each
    // must also fill in the error text, not just return nothing.
    for (const QByteArray& bad :
        { QByteArray(""), QByteArray("{"), QByteArray("1,2"), QByteArray("[1]]"), QByteArray(R"({"a":1} x)"),
            QByteArray("nope"), QByteArray("[01]"), QByteArray("[1.]"), QByteArray("[\"a\nb\"]"),
            QByteArray(R"(["\x"])"), QByteArray(R"(["\u12g4"])"), QByteArray(R"({"a" 1})"),
            QByteArray("{a:1}"), QByteArray("[1,]"), QByteArray("'a'"), tooDeep }) {
        QString error;
        EXPECT_EQ(JsonValue::parse(bad, &error), std::nullopt) << bad.left(20).toStdString();
        EXPECT_FALSE(error.isEmpty()) << bad.left(20).toStdString();
    }
}

// The bodies a peer may send that are cheapest to write and dearest to parse (their cost per
// byte is bench/json_shapes_bench's figure) parse, and write back to the same values.
TEST(JsonValueParse, BodiesOfEveryCostlyShapeParseAndWriteBackToTheSameValues)
{
    for (const auto& [name, text] : testing::jsonShapes(64 * 1024)) {
        // A shape is filled with whole pieces until the next would not fit. The longest piece has
        // 1501 bytes, so a text ends at most about that far below 65536; one under 61440 was not
        // filled as meant.
        ASSERT_GT(text.size(), 60 * 1024) << name;
        const std::optional<JsonValue> value = JsonValue::parse(text);
        ASSERT_TRUE(value) << name;
        // Values are compared, not bytes, because the writing may be shorter: an object giving k
        // nine times is written with its last value only.
        EXPECT_EQ(JsonValue::parse(value->toJsonText()), value) << name;
    }
}

} // namespace
} // namespace wendaro
