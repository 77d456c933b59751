#pragma once

#include "core/settings/app_locale.h"

#include <array>
#include <QByteArrayView>
#include <QStringView>

namespace wendaro {

// The compiled form of the translation files. Every table is constant data generated from
// assets/i18n at build time; nothing here is allocated at run time.

enum class TextKind { plain, withValues, plural, list };

// The cardinal plural categories, in the order of TextDefinition::forms.
enum class PluralCategory { zero, one, two, few, many, other };
inline constexpr int kPluralCategoryCount = 6;

// A fixed piece of a text, or (value >= 0) the place of the value with that index, counted
// in the order in which the English text names its values (a plural text's count first).
struct TextPiece {
    QStringView literal;
    int value = -1;
};

struct TextPattern {
    const TextPiece* pieces = nullptr;
    int size = 0;
    bool defined = false;
};

// One language's wording of one text.
struct TextDefinition {
    TextKind kind = TextKind::plain;
    TextPattern pattern; // plain texts and texts with values
    std::array<TextPattern, kPluralCategoryCount> forms; // plural texts, by PluralCategory
    const QStringView* items = nullptr; // the list text
    int itemCount = 0;
};

// What the English file says of a key: its path ("devices.pairedWith"), its kind and the
// names of its values in the order readers pass them.
struct TextInfo {
    QStringView path;
    TextKind kind = TextKind::plain;
    const QStringView* valueNames = nullptr;
    int valueCount = 0;
};

// The separately loaded definitions of one language: one entry per text id, null where
// the language leaves the text to English, and the bytes of its asset file.
struct LanguageUnit {
    AppLocale locale = AppLocale::en;
    QStringView languageCode;
    const TextDefinition* const* texts = nullptr;
    QByteArrayView source;
};

enum class TextId : int;

const TextInfo& textInfo(TextId id);
int textCount();
const LanguageUnit& englishUnit();
// The compiled unit of a language, or null when the build had no usable file for it.
const LanguageUnit* compiledLanguageUnit(AppLocale locale);

} // namespace wendaro
