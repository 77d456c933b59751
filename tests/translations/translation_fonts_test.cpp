#include "translation_assets.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <QFont>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRawFont>
#include <QSet>
#include <QStringList>
#include <vector>

namespace wendaro {
namespace {

using testing::readTranslationAsset;
using testing::translationAssetTags;

void collectCharacters(const QJsonValue& value, QSet<char32_t>& characters)
{
    if (value.isString()) {
        for (const char32_t character : value.toString().toUcs4()) {
            characters.insert(character);
        }
    } else if (value.isArray()) {
        for (const QJsonValue& item : value.toArray()) {
            collectCharacters(item, characters);
        }
    } else if (value.isObject()) {
        for (const QJsonValue& item : value.toObject()) {
            collectCharacters(item, characters);
        }
    }
}

bool isDrawnWithoutGlyph(char32_t character)
{
    // Spaces, marks that only join or separate, and the controls of bidirectional text.
    return QChar::isSpace(character) || QChar::category(character) == QChar::Other_Format
        || QChar::category(character) == QChar::Other_Control;
}

// A person on a freshly set-up machine reads every language in its own script, not as empty
// boxes: the install brings a font for each script the texts are written in, the language
// menu's own names among them.
TEST(TranslationFonts, EveryTextOfEveryLanguageHasAFontOnThisMachine)
{
    std::vector<QRawFont> fonts;
    for (const QString& family : QFontDatabase::families()) {
        QRawFont font = QRawFont::fromFont(QFont(family));
        if (font.isValid()) {
            fonts.push_back(font);
        }
    }
    ASSERT_FALSE(fonts.empty()) << "no font at all";
    const QStringList tags = translationAssetTags();
    ASSERT_EQ(tags.size(), 22);
    for (const QString& tag : tags) {
        SCOPED_TRACE(tag.toStdString());
        QSet<char32_t> characters;
        collectCharacters(QJsonDocument::fromJson(readTranslationAsset(tag)).object(), characters);
        ASSERT_FALSE(characters.isEmpty());
        QStringList missing;
        for (const char32_t character : characters) {
            if (isDrawnWithoutGlyph(character)) {
                continue;
            }
            const bool drawn = std::any_of(fonts.begin(), fonts.end(),
                [character](const QRawFont& font) { return font.supportsCharacter(character); });
            if (!drawn) {
                missing.append(QString::fromUcs4(&character, 1));
            }
        }
        EXPECT_TRUE(missing.isEmpty()) << missing.size() << " characters no font draws, such as "
                                       << missing.mid(0, 10).join(QLatin1Char(' ')).toStdString();
    }
}

} // namespace
} // namespace wendaro
