/*
 * Exercises the record macros on small local types, apart from the application's real records.
 * Sample mixes plain, optional, enum and nested list fields, and the tests send it through JSON
 * text, maps, printed text and hashing. They pin the written order, the wording of decode failures
 * and the conversions accepted on input.
 */
#include "core/records/record.h"
#include "mapping_failure.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

// With a fallback, a name outside the list decodes to that value, as "purple" becomes unknown
// below. Strict has none, so "three" is a decode failure.
WENDARO_ENUM_WITH_FALLBACK(Colour, unknown, red, green, unknown)
WENDARO_ENUM(Strict, one, two)

struct Inner {
    WENDARO_RECORD(Inner)
    QString name;
    static auto fields() { return std::tuple { field("name", &Inner::name) }; }
};

// A member declared with optionalField may be missing or null and then keeps its initializer, as
// flag stays true. With field, a missing text is an error, while a missing std::optional such as
// note is accepted.
struct Sample {
    WENDARO_RECORD(Sample)
    QString text;
    qint64 count = 0;
    std::optional<QString> note;
    bool flag = true;
    Colour colour = Colour::red;
    QList<Inner> inners;
    std::optional<Strict> strict;
    static auto fields()
    {
        return std::tuple { field("text", &Sample::text), field("count", &Sample::count),
            field("note", &Sample::note), optionalField("flag", &Sample::flag),
            field("colour", &Sample::colour), optionalField("inners", &Sample::inners),
            field("strict", &Sample::strict) };
    }
};

TEST(RecordMechanism, WritesFieldsInDeclarationOrderWithNulls)
{
    const Sample sample { QStringLiteral("a"), 2, std::nullopt, false, Colour::green,
        { { QStringLiteral("x") } }, {} };
    EXPECT_EQ(toJsonText(sample),
        R"({"text":"a","count":2,"note":null,"flag":false,"colour":"green","inners":[{"name":"x"}],"strict":null})");
    EXPECT_EQ(fromMap<Sample>(toMap(sample)), sample);
    EXPECT_EQ(toText(sample),
        QStringLiteral("Sample(text: a, count: 2, note: null, flag: false, colour: Colour.green, inners: "
                       "(Inner(name: x)), "
                       "strict: null)"));
}

TEST(RecordMechanism, DecodeFailuresNameThePath)
{
    // Gives back the message of the failed decode, so a case is one line of input and one of
    // expected text.
    auto failure
        = [](const char* json) { return testing::mappingFailure([&] { fromJsonText<Sample>(json); }); };
    EXPECT_EQ(failure(R"({"count":1,"colour":"red"})"),
        QStringLiteral("Failed to decode (Sample).text: Parameter text is missing."));
    EXPECT_EQ(failure(R"({"text":"t","count":"abc","colour":"red"})"),
        QStringLiteral("Failed to decode (Sample).count(int): Invalid number: abc"));
    EXPECT_EQ(failure(R"({"text":"t","count":1,"colour":"red","inners":[{}]})"),
        QStringLiteral("Failed to decode (Sample).inners[0](Inner).name: Parameter name is missing."));
    // Compares the start alone, which leaves the wording after the path and the refused value
    // open.
    EXPECT_TRUE(failure(R"({"text":"t","count":1,"colour":"red","strict":"three"})")
                    .startsWith(QStringLiteral("Failed to decode (Sample).strict(Strict)[three]: ")));
}

TEST(RecordMechanism, ConvertsLooseValuesAndFillsDefaults)
{
    // The number 12 turns into text, the text "41288" into a number, and the undeclared member
    // extra is passed over.
    const Sample sample
        = fromJsonText<Sample>(R"({"text":12,"count":"41288","colour":"purple","flag":null,"extra":1})");
    EXPECT_EQ(sample.text, QStringLiteral("12"));
    EXPECT_EQ(sample.count, 41288);
    EXPECT_EQ(sample.colour, Colour::unknown);
    EXPECT_TRUE(sample.flag);
    EXPECT_EQ(sample.with(&Sample::note, QStringLiteral("n")).note, QStringLiteral("n"));
    // Equal records must hash alike, so the decoded copy has to give the same hash.
    EXPECT_EQ(qHash(sample), qHash(fromMap<Sample>(toMap(sample))));
}

} // namespace
} // namespace wendaro
