/*
 * Checks the text keys that QML views name against a translation catalogue. Regular expressions
 * gather the keys in two passes, first the helper functions that pass their argument on to
 * scope.text or scope.list, then the literal keys themselves. The catalogue's JSON is flattened to
 * dotted paths, and a key counts as present when its path exists with the same kind, text or list.
 */
#include "screens/support/qml_text_keys.h"

#include "support/test_env.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace wendaro::testing {

namespace {

enum class CatalogueKind { text, list };

const QStringList kPluralCategories { QStringLiteral("zero"), QStringLiteral("one"), QStringLiteral("two"),
    QStringLiteral("few"), QStringLiteral("many"), QStringLiteral("other") };

// As the translation generator tells a plural text from a section.
bool isPlural(const QJsonObject& node)
{
    // A plural needs "other" and may hold nothing but plural categories: {"one", "other"} is a
    // plural, {"other", "title"} is a section.
    if (!node.contains(QStringLiteral("other"))) {
        return false;
    }
    for (auto it = node.begin(); it != node.end(); ++it) {
        if (!kPluralCategories.contains(it.key())) {
            return false;
        }
    }
    return true;
}

// Flattens the sections: {"browser": {"title": "Files"}} gives "browser.title". A plural is
// entered as one text under its own path, without its forms. Numbers, booleans and nulls are
// passed over.
void collectTexts(const QJsonObject& node, const QString& prefix, QHash<QString, CatalogueKind>& texts)
{
    for (auto it = node.begin(); it != node.end(); ++it) {
        const QString path = prefix.isEmpty() ? it.key() : prefix + QLatin1Char('.') + it.key();
        const QJsonValue value = it.value();
        if (value.isString() || (value.isObject() && isPlural(value.toObject()))) {
            texts.insert(path, CatalogueKind::text);
        } else if (value.isArray()) {
            texts.insert(path, CatalogueKind::list);
        } else if (value.isObject()) {
            collectTexts(value.toObject(), path, texts);
        }
    }
}

// A quoted literal, either quote; its text is the capture named `key`.
const QString kLiteral = QStringLiteral(R"re((?:"(?<key>[^"\n]*)"|'(?<key2>[^'\n]*)'))re");
// What may follow a literal that is the whole argument or value, not the start of a key the
// view computes ("browser." + kind).
const QString kArgumentEnd = QStringLiteral(R"((?=\s*[,)]))");
// A property's value may also end with its line, which `$` matches just in a pattern with the
// multiline option.
const QString kValueEnd = QStringLiteral(R"((?=\s*(?:[,};/]|$)))");

QString literalOf(const QRegularExpressionMatch& match)
{
    // A group name may occur once in a pattern, so each kind of quote has its own; the one that
    // took no part has the start -1.
    return match.capturedStart(u"key") >= 0 ? match.captured(u"key") : match.captured(u"key2");
}

int lineAt(const QString& text, qsizetype offset)
{
    return int(QStringView(text).left(offset).count(QLatin1Char('\n'))) + 1;
}

// With `listFromCapture` the kind comes from the pattern's "call" group and `list` is ignored.
void collectMatches(const QmlSource& source, const QRegularExpression& pattern, bool list,
    QList<QmlTextKey>& keys, bool listFromCapture = false)
{
    auto matches = pattern.globalMatch(source.text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const bool isList = listFromCapture ? match.captured(u"call") == QLatin1String("list") : list;
        keys.append({ literalOf(match), isList,
            QStringLiteral("%1:%2").arg(source.name).arg(lineAt(source.text, match.capturedStart())) });
    }
}

} // namespace

QList<QmlTextKey> qmlTextKeys(const QList<QmlSource>& sources)
{
    // Helpers are called through the id of the item that declares them, which any view of
    // the same file may reach: they are gathered from every view before the calls are read.
    static const QRegularExpression helperPattern(QStringLiteral(
        R"(function\s+(?<name>\w+)\s*\(\s*(?<arg>\w+)\s*\)\s*\{\s*return\s+[\w.]*\bscope\.(?<call>text|list)\(\s*\k<arg>\s*[,)])"));
    QHash<QString, bool> helpers; // name → list()
    // function label(key) { return scope.text(key) } is stored as "label" with false, so that
    // label("about.title") is later read as a text key.
    for (const QmlSource& source : sources) {
        auto matches = helperPattern.globalMatch(source.text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            helpers.insert(match.captured(u"name"), match.captured(u"call") == QLatin1String("list"));
        }
    }

    static const QRegularExpression scopePattern(
        QStringLiteral(R"(\bscope\.(?<call>text|list)\(\s*)") + kLiteral + kArgumentEnd);
    // Takes properties whose name ends in "key" or "Key", such as titleKey: "about.title". Their
    // values count as texts, not lists.
    static const QRegularExpression keyPropertyPattern(
        QStringLiteral(R"((?<![\w.])\w*[kK]ey\s*:\s*)") + kLiteral + kValueEnd,
        QRegularExpression::MultilineOption);
    QList<QRegularExpression> helperPatterns;
    QList<bool> helperLists;
    for (auto it = helpers.begin(); it != helpers.end(); ++it) {
        // A dot may stand before the name, so a call through an id, page.label("about.title"),
        // matches too, while a longer name that ends in "label" does not.
        helperPatterns.append(
            QRegularExpression(QStringLiteral(R"((?<![\w])%1\(\s*)").arg(QRegularExpression::escape(it.key()))
                + kLiteral + kArgumentEnd));
        helperLists.append(it.value());
    }

    QList<QmlTextKey> keys;
    for (const QmlSource& source : sources) {
        collectMatches(source, scopePattern, false, keys, true);
        collectMatches(source, keyPropertyPattern, false, keys);
        for (qsizetype index = 0; index < helperPatterns.size(); ++index) {
            collectMatches(source, helperPatterns.at(index), helperLists.at(index), keys);
        }
    }
    return keys;
}

QStringList keysMissingFrom(const QByteArray& catalogue, const QList<QmlTextKey>& keys)
{
    QHash<QString, CatalogueKind> texts;
    // A catalogue that is not valid JSON gives an empty object, so every key is then reported
    // missing.
    collectTexts(QJsonDocument::fromJson(catalogue).object(), QString(), texts);
    QStringList missing;
    for (const QmlTextKey& key : keys) {
        const auto found = texts.constFind(key.key);
        const CatalogueKind wanted = key.list ? CatalogueKind::list : CatalogueKind::text;
        // The kind has to match as well: a key used with scope.list whose entry is a plain text is
        // reported.
        if (found == texts.constEnd() || *found != wanted) {
            missing.append(key.where + QStringLiteral(": ") + key.key);
        }
    }
    return missing;
}

QList<QmlSource> screensQmlSources()
{
    QList<QmlSource> sources;
    QDirIterator files(sourcePath(QStringLiteral("src/app/screens")), { QStringLiteral("*.qml") },
        QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly)) {
            // The name is kept without its folder, so the places reported read like "Page.qml:12".
            sources.append({ QFileInfo(file).fileName(), QString::fromUtf8(file.readAll()) });
        }
    }
    return sources;
}

} // namespace wendaro::testing
