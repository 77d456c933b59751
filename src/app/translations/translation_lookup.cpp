/*
 * Answers texts from constant tables, by id or by key path. Each request first settles which
 * language's definition applies, the tree's own or the English one, and then joins the pattern's
 * pieces with the values given. Plural texts have their defined forms joined first, and a rule
 * then chooses among the finished strings. Access by path resolves the path to an id, converts the
 * values to text and continues through the same steps.
 */
#include "translations/translation_lookup.h"

#include "core/logging/logger.h"
#include "translations/runtime_plural_rules.h"

#include <QHash>
#include <vector>

namespace wendaro {

namespace {

QString joined(const TextPattern& pattern, const TextValue* values, qsizetype valueCount)
{
    // The returned string points into the literal's memory, which is only sound because the tables
    // are constant data that outlives every string made from it.
    if (pattern.size == 1 && pattern.pieces[0].value < 0) {
        // A constant: answered from the static data without copying it.
        const QStringView literal = pattern.pieces[0].literal;
        return QString::fromRawData(reinterpret_cast<const QChar*>(literal.utf16()), literal.size());
    }
    QString text;
    for (int index = 0; index < pattern.size; ++index) {
        const TextPiece& piece = pattern.pieces[index];
        if (piece.value < 0) {
            text += piece.literal;
        } else if (piece.value < valueCount) {
            text += values[piece.value].text();
        }
    }
    return text;
}

QString valueText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        // QML hands every number over as a double.
        const double number = value.toDouble();
        // Whole numbers go through qint64 because QString::number keeps six significant digits of
        // a double: 1234567.0 gives "1234567" here but would otherwise read "1.23457e+06". A 2.5
        // keeps its fraction.
        if (number == double(qint64(number))) {
            return QString::number(qint64(number));
        }
        return QString::number(number);
    }
    default:
        return value.toString();
    }
}

} // namespace

TranslationLookup::TranslationLookup(TranslationMeta meta, const LanguageUnit& unit)
    : m_meta(std::move(meta))
    , m_unit(unit)
{
}

TranslationLookup::~TranslationLookup() = default;

// The language code travels with the definition so that plural rules can follow the wording
// actually used. English needs an entry for every id, since it is the last resort and is
// dereferenced without a check.
TranslationLookup::Answer TranslationLookup::answerFor(TextId id) const
{
    if (const TextDefinition* own = m_unit.texts[int(id)]) {
        return { *own, m_unit.languageCode };
    }
    const LanguageUnit& english = englishUnit();
    return { *english.texts[int(id)], english.languageCode };
}

QString TranslationLookup::plainText(TextId id) const
{
    return joined(answerFor(id).definition.pattern, nullptr, 0);
}

QString TranslationLookup::formattedText(TextId id, std::initializer_list<TextValue> values) const
{
    return joined(answerFor(id).definition.pattern, values.begin(), qsizetype(values.size()));
}

QString TranslationLookup::pluralText(TextId id, qint64 count, std::initializer_list<TextValue> values) const
{
    return pluralFrom(answerFor(id), count, values.begin(), qsizetype(values.size()));
}

QString TranslationLookup::pluralFrom(
    const Answer& answer, qint64 count, const TextValue* values, qsizetype valueCount) const
{
    PluralForms forms;
    for (int category = 0; category < kPluralCategoryCount; ++category) {
        const TextPattern& form = answer.definition.forms[category];
        // Undefined forms stay empty optionals, which is how the rule tells a missing form from
        // one whose wording is an empty string.
        if (form.defined) {
            forms.byCategory[category] = joined(form, values, valueCount);
        }
    }
    if (m_meta.pluralRule) {
        return (*m_meta.pluralRule)(count, forms);
    }
    // Uses the code of the answering language, not the tree's. In a Czech tree, 3 selects few for
    // a Czech text, but other for one inherited from English.
    return resolveWithRuntimeRule(answer.languageCode, count, forms);
}

QStringList TranslationLookup::listText(TextId id) const
{
    const TextDefinition& definition = answerFor(id).definition;
    QStringList items;
    items.reserve(definition.itemCount);
    for (int index = 0; index < definition.itemCount; ++index) {
        items.append(definition.items[index].toString());
    }
    return items;
}

std::optional<TextId> TranslationLookup::textIdOf(QStringView path)
{
    // Built on the first call from the whole text table and reused afterwards; the paths are fixed
    // at build time, so it never goes stale.
    static const QHash<QString, TextId> ids = [] {
        QHash<QString, TextId> table;
        for (int index = 0; index < textCount(); ++index) {
            table.insert(textInfo(TextId(index)).path.toString(), TextId(index));
        }
        return table;
    }();
    const auto found = ids.constFind(path.toString());
    return found == ids.constEnd() ? std::nullopt : std::optional<TextId>(*found);
}

QString TranslationLookup::textAt(QStringView path, const QVariantList& values) const
{
    const std::optional<TextId> id = textIdOf(path);
    // Lists are refused here, as they have no single pattern to join; they are read through
    // listAt, which in turn refuses the other kinds.
    if (!id || textInfo(*id).kind == TextKind::list) {
        Logger("Translations").warning(QStringLiteral("No text \"%1\"").arg(path));
        return path.toString();
    }
    std::vector<TextValue> texts;
    texts.reserve(values.size());
    for (const QVariant& value : values) {
        texts.emplace_back(valueText(value));
    }
    const Answer answer = answerFor(*id);
    if (textInfo(*id).kind == TextKind::plural) {
        // The first value serves twice, as the count that selects the form and as the text at
        // place 0. A fraction is cut for the selection only: 2.7 selects as 2 but is shown as
        // "2.7". Without values the count is 0.
        const qint64 count = values.isEmpty() ? 0 : qint64(values.first().toDouble());
        return pluralFrom(answer, count, texts.data(), qsizetype(texts.size()));
    }
    return joined(answer.definition.pattern, texts.data(), qsizetype(texts.size()));
}

QStringList TranslationLookup::listAt(QStringView path) const
{
    const std::optional<TextId> id = textIdOf(path);
    if (!id || textInfo(*id).kind != TextKind::list) {
        Logger("Translations").warning(QStringLiteral("No list text \"%1\"").arg(path));
        return {};
    }
    return listText(*id);
}

} // namespace wendaro
