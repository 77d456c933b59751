#pragma once

#include "translations/text_definition.h"
#include "translations/text_value.h"
#include "translations/translation_meta.h"

#include <initializer_list>
#include <memory>
#include <optional>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace wendaro {

// The part of a translation tree that answers texts by id: the tree's own language's
// definition when it has one, else the English one. The generated `Translations` adds the
// named sections and accessors on top.
class TranslationLookup {
public:
    virtual ~TranslationLookup();
    TranslationLookup(const TranslationLookup&) = delete;
    TranslationLookup& operator=(const TranslationLookup&) = delete;

    const TranslationMeta& meta() const { return m_meta; }

    QString plainText(TextId id) const;
    // `values` in the order of the English text.
    QString formattedText(TextId id, std::initializer_list<TextValue> values) const;
    // `values` holds the count's own text first, then any further values.
    QString pluralText(TextId id, qint64 count, std::initializer_list<TextValue> values) const;
    // A new list on every read.
    QStringList listText(TextId id) const;

    // Access by key path ("devices.pairedWith") for views that cannot call the accessors.
    // Values come in the order of the English text, a plural text's count first; an unknown
    // path answers the path itself and logs a warning.
    static std::optional<TextId> textIdOf(QStringView path);
    QString textAt(QStringView path, const QVariantList& values = {}) const;
    QStringList listAt(QStringView path) const;

protected:
    TranslationLookup(TranslationMeta meta, const LanguageUnit& unit);

    template <class Section> const Section& slot(std::unique_ptr<Section>& section) const
    {
        if (!section) {
            section = std::make_unique<Section>(*this);
        }
        return *section;
    }

private:
    struct Answer {
        const TextDefinition& definition;
        QStringView languageCode; // of the language whose definition answers
    };
    Answer answerFor(TextId id) const;
    QString pluralFrom(
        const Answer& answer, qint64 count, const TextValue* values, qsizetype valueCount) const;

    TranslationMeta m_meta;
    const LanguageUnit& m_unit;
};

} // namespace wendaro
