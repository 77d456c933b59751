// Every translation file must have the shape of en.json: the build takes what fits and
// leaves the rest to English, so only this test notices a translator's slip.
#include "core/settings/app_locale.h"
#include "qstring_printer.h"
#include "translation_assets.h"

#include <gtest/gtest.h>
#include <memory>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <unicode/plurrule.h>
#include <unicode/strenum.h>
#include <utility>

namespace wendaro {
namespace {

// isPlural looks names up here: one key outside this list makes an object a section.
const QStringList kPluralCategories { QStringLiteral("zero"), QStringLiteral("one"), QStringLiteral("two"),
    QStringLiteral("few"), QStringLiteral("many"), QStringLiteral("other") };

// On failure this fills the error and returns an empty object; on success the error is left as it
// was. Two calls can therefore share one error string and be checked once. A file that cannot be
// read arrives as empty bytes, which do not parse, and so ends up on the same path.
QJsonObject readDocument(const QString& tag, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(testing::readTranslationAsset(tag), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *error = QStringLiteral("%1.json is not a JSON object: %2").arg(tag, parseError.errorString());
        return {};
    }
    return document.object();
}

// The value names of one string, or an error for a brace that opens no placeholder.
QSet<QString> valueNames(const QString& text, QString* error)
{
    // The doubled braces come first among the alternatives, so "{{" is taken as one token before a
    // single brace can match. In "{a} {{b}}" the tokens are "{a}", "{{" and "}}", which gives the
    // one name a. "{1}" is no placeholder, as a name starts with a letter; its braces match singly
    // and set the error.
    static const QRegularExpression token(QStringLiteral(R"(\{\{|\}\}|\{([A-Za-z][A-Za-z0-9]*)\}|[{}])"));
    QSet<QString> names;
    for (auto it = token.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.hasCaptured(1)) {
            names.insert(match.captured(1));
        } else if (match.captured(0).size() == 1) {
            *error = QStringLiteral("unmatched brace");
        }
    }
    return names;
}

bool isPlural(const QJsonValue& value)
{
    // Asking for "other" first also turns away an empty object, for which all_of below would be
    // true. With the keys one and other the object is a plural; with other and title it is a
    // section.
    if (!value.isObject() || !value.toObject().contains(QStringLiteral("other"))) {
        return false;
    }
    const QStringList keys = value.toObject().keys();
    return std::all_of(
        keys.begin(), keys.end(), [](const QString& key) { return kPluralCategories.contains(key); });
}

QString describe(const QSet<QString>& names)
{
    // A QSet has no stable order, so the names are sorted to keep messages the same from run to
    // run. The names b and a give "{a}, {b}"; no names give "{}".
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return QLatin1Char('{') + sorted.join(QStringLiteral("}, {")) + QLatin1Char('}');
}

// The cardinal categories ICU gives the language.
QSet<QString> icuCategories(const QString& languageCode)
{
    UErrorCode status = U_ZERO_ERROR;
    // forLocale and getKeywords both hand over objects the caller must delete, hence the
    // unique_ptr around each.
    std::unique_ptr<icu::PluralRules> rules(
        icu::PluralRules::forLocale(icu::Locale(languageCode.toLatin1().constData()), status));
    std::unique_ptr<icu::StringEnumeration> keywords(rules->getKeywords(status));
    QSet<QString> categories;
    // next returns null after the last keyword, which ends the loop.
    while (const char* keyword = keywords->next(nullptr, status)) {
        categories.insert(QString::fromLatin1(keyword));
    }
    return categories;
}

// Walks the English and the translated document side by side, with the English value deciding what
// is expected at each path. Findings are collected instead of ending the walk, so one run lists
// all the slips of a file. The plural categories depend on the language alone and are fetched
// once, in the constructor.
class Comparison {
public:
    explicit Comparison(QString languageCode)
        : m_categories(icuCategories(languageCode))
    {
    }

    void compare(const QString& path, const QJsonValue& english, const QJsonValue& translated)
    {
        // Plurals and sections are both JSON objects, so the plural test has to come before the
        // section branch; otherwise plural forms would be compared key by key with the English
        // ones.
        if (english.isString()) {
            compareString(path, english.toString(), translated);
        } else if (english.isArray()) {
            compareList(path, english.toArray(), translated);
        } else if (isPlural(english)) {
            comparePlural(path, english.toObject(), translated);
        } else {
            compareSection(path, english.toObject(), translated);
        }
    }

    const QStringList& problems() const { return m_problems; }

private:
    void problem(const QString& path, const QString& text)
    {
        m_problems.append(path + QStringLiteral(": ") + text);
    }

    QSet<QString> namesOf(const QString& path, const QString& text)
    {
        // A fresh error string for each text ties a brace problem to the path it was found at. The
        // names found are still returned, so the comparison of names goes on.
        QString error;
        const QSet<QString> names = valueNames(text, &error);
        if (!error.isEmpty()) {
            problem(path, error);
        }
        return names;
    }

    void compareString(const QString& path, const QString& english, const QJsonValue& translated)
    {
        if (!translated.isString()) {
            problem(path, QStringLiteral("should be a string"));
            return;
        }
        const QSet<QString> expected = namesOf(path, english);
        const QSet<QString> names = namesOf(path, translated.toString());
        // Sets are compared, so a translation may reorder or repeat its values: "{total}: {done}"
        // fits "{done} of {total}", while leaving out {total} does not.
        if (names != expected) {
            problem(path, QStringLiteral("uses %1 instead of %2").arg(describe(names), describe(expected)));
        }
    }

    void compareList(const QString& path, const QJsonArray& english, const QJsonValue& translated)
    {
        const QJsonArray items = translated.toArray();
        const bool strings
            = std::all_of(items.begin(), items.end(), [](const QJsonValue& item) { return item.isString(); });
        // toArray gives an empty array for a value of another kind, and all_of is true for an
        // empty array, so isArray has to be asked separately.
        if (!translated.isArray() || items.size() != english.size() || !strings) {
            problem(path, QStringLiteral("should be a list of %1 strings").arg(english.size()));
        }
    }

    void comparePlural(const QString& path, const QJsonObject& english, const QJsonValue& translated)
    {
        if (!isPlural(translated)) {
            problem(path, QStringLiteral("should be a plural object with an \"other\" form"));
            return;
        }
        // The English "other" form sets the names for each translated form, "one" included. If it
        // uses {count}, a translated "one" that spells the number out and drops {count} is
        // reported.
        const QSet<QString> expected = namesOf(path, english.value(QStringLiteral("other")).toString());
        const QJsonObject forms = translated.toObject();
        QSet<QString> categories;
        for (auto form = forms.begin(); form != forms.end(); ++form) {
            // Recorded before the value is checked, so a form that is not a string is reported
            // once for that and not a second time as a missing category.
            categories.insert(form.key());
            const QString formPath = path + QLatin1Char('.') + form.key();
            if (!form.value().isString()) {
                problem(formPath, QStringLiteral("should be a string"));
                continue;
            }
            const QSet<QString> names = namesOf(formPath, form.value().toString());
            if (names != expected) {
                problem(formPath,
                    QStringLiteral("uses %1 instead of %2").arg(describe(names), describe(expected)));
            }
        }
        // The sets must be equal, so a surplus form is reported as well as a missing one. ICU
        // gives Japanese just "other", for instance, so a Japanese plural with a "one" form fails
        // here.
        if (categories != m_categories) {
            problem(path,
                QStringLiteral("gives the forms %1; the language's are %2")
                    .arg(QStringList(categories.begin(), categories.end()).join(QLatin1Char(' ')),
                        QStringList(m_categories.begin(), m_categories.end()).join(QLatin1Char(' '))));
        }
    }

    void compareSection(const QString& path, const QJsonObject& english, const QJsonValue& translated)
    {
        // A plural is an object too and would pass isObject, so it is turned away explicitly where
        // English has a section. The path is empty at the root, which needs a name of its own in
        // the message.
        if (!translated.isObject() || isPlural(translated)) {
            problem(path.isEmpty() ? QStringLiteral("(root)") : path, QStringLiteral("should be a section"));
            return;
        }
        const QJsonObject object = translated.toObject();
        // The root adds no leading dot: its entry common has the path "common", and cancel inside
        // it "common.cancel".
        const QString prefix = path.isEmpty() ? QString() : path + QLatin1Char('.');
        for (auto entry = english.begin(); entry != english.end(); ++entry) {
            // A missing section is reported once under its own name; there is no descent into it
            // to list each text it lacks.
            if (!object.contains(entry.key())) {
                problem(prefix + entry.key(), QStringLiteral("is missing"));
            } else {
                compare(prefix + entry.key(), entry.value(), object.value(entry.key()));
            }
        }
        // The loop above follows the English keys and cannot see extra ones, so a second pass over
        // the translated keys finds misspelt or outdated names.
        for (auto entry = object.begin(); entry != object.end(); ++entry) {
            if (!english.contains(entry.key())) {
                problem(prefix + entry.key(), QStringLiteral("is not a key of en.json"));
            }
        }
    }

    QSet<QString> m_categories;
    QStringList m_problems;
};

// The parameter is a file's tag, such as "de"; each TEST_P below runs once for each tag of the
// suite's instantiation.
class TranslationFiles : public ::testing::TestWithParam<QString> { };

TEST_P(TranslationFiles, HaveTheShapeOfTheEnglishFile)
{
    const QString tag = GetParam();
    const std::optional<AppLocale> locale = appLocaleFromTag(tag);
    // An assertion that ends the test, because the locale is dereferenced below.
    ASSERT_TRUE(locale) << tag.toStdString() << ".json names no interface language";
    QString error;
    const QJsonObject english = readDocument(QStringLiteral("en"), &error);
    const QJsonObject translated = readDocument(tag, &error);
    // Checked before comparing: a document that failed to parse comes back empty, and the
    // comparison would then report each English key as missing.
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    // For the tag en both documents are the same, yet its braces and plural forms are still
    // checked.
    Comparison comparison(languageCode(*locale));
    comparison.compare({}, english, translated);
    EXPECT_TRUE(comparison.problems().isEmpty())
        << tag.toStdString() << ".json:\n  "
        << comparison.problems().join(QStringLiteral("\n  ")).toStdString();
    EXPECT_EQ(translated.value(QStringLiteral("appName")).toString(), QStringLiteral("Wendaro"));
    EXPECT_FALSE(translated.value(QStringLiteral("languageName")).toString().isEmpty());
}

// The text at a path such as "transfers.statusSaving", or a null string.
QString textAt(const QJsonObject& document, const QString& path)
{
    // Takes the first and the last part, so paths must have exactly two: a section and a text
    // directly inside it. A missing section turns into an empty object, and the lookup then gives
    // a null string.
    const QStringList parts = path.split(QLatin1Char('.'));
    return document.value(parts.first()).toObject().value(parts.last()).toString();
}

// Case, spaces and punctuation aside, as a person compares two labels.
QString wording(const QString& text)
{
    QString letters;
    // "Down-load" and "DOWNLOAD " both become "download" and so count as the same wording.
    for (const QChar c : text.toCaseFolded()) {
        if (c.isLetterOrNumber()) {
            letters.append(c);
        }
    }
    return letters;
}

// A transfer's status stands next to the action of the same name (a row's Download button,
// the upload page's title, Save): worded alike, the status reads as one more button.
TEST_P(TranslationFiles, StatusesAreNotWordedLikeTheActionsBesideThem)
{
    const QString tag = GetParam();
    QString error;
    const QJsonObject translated = readDocument(tag, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const std::pair<const char*, const char*> pairs[] = {
        { "transfers.statusSaving", "common.save" },
        { "transfers.statusDownloading", "transfers.download" },
        { "transfers.statusUploading", "transfers.upload" },
    };
    for (const auto& [status, action] : pairs) {
        const QString statusText = textAt(translated, QString::fromLatin1(status));
        const QString actionText = textAt(translated, QString::fromLatin1(action));
        if (statusText.isEmpty() || actionText.isEmpty()) {
            continue; // a missing text is the shape test's finding
        }
        EXPECT_NE(wording(statusText), wording(actionText))
            << tag.toStdString() << ".json: " << status << " \"" << statusText.toStdString()
            << "\" reads like " << action << " \"" << actionText.toStdString() << "\"";
    }
}

// A plain TEST, so it runs once for en.json and not for each tag.
TEST(TranslationFiles, EnglishHasEveryTextOfTheCatalogue)
{
    QString error;
    const QJsonObject english = readDocument(QStringLiteral("en"), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // The loop adds up the entries of objects alone, so values directly at the root, such as
    // appName, languageName and deviceTypes, have to be in the starting number.
    int texts = 3;
    int sections = 0;
    for (auto entry = english.begin(); entry != english.end(); ++entry) {
        if (entry.value().isObject()) {
            ++sections;
            // Counts the direct entries of a section, so a plural with several forms is one text.
            texts += int(entry.value().toObject().size());
        }
    }
    // This count and the one below are exact: adding or removing a section or a text in en.json
    // means changing them too.
    EXPECT_EQ(sections, 22);
    // The catalogue's texts, the refusal of a port outside 1..65535 in the port dialog, the
    // folder and save dialogs' own, the notice that changes made after a reset last only
    // until the restart, the four of the start that cannot have the profile ("startup"), and
    // why a download failed when the host gave no reason.
    EXPECT_EQ(texts, 295);
    EXPECT_EQ(english.value(QStringLiteral("deviceTypes")).toArray().size(), 7);
}

INSTANTIATE_TEST_SUITE_P(Present, TranslationFiles, ::testing::ValuesIn(testing::translationAssetTags()),
    [](const ::testing::TestParamInfo<QString>& info) {
        // GoogleTest accepts letters, digits and underscores in parameter names, so "zh-Hant"
        // becomes "zh_Hant".
        return QString(info.param).replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
    });

} // namespace
} // namespace wendaro
