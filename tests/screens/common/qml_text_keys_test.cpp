/*
 * Checks that the text keys written in the QML views exist in the English catalogue, and that the
 * scanner behind this check can be relied on. Both tests pass sources through qmlTextKeys and its
 * result to keysMissingFrom: the first with the real views and en.json, the second with small
 * made-up ones whose missing keys are known.
 */
#include "screens/support/qml_text_keys.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <QFile>

namespace wendaro::testing {
namespace {

// Gives an empty array when the file cannot be opened, which the caller must rule out before using
// it.
QByteArray englishCatalogue()
{
    QFile file(sourcePath(QStringLiteral("assets/i18n/en.json")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString joined(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n'));
}

TEST(QmlTextKeys, EveryKeyTheViewsWriteIsInTheEnglishCatalogue)
{
    const QByteArray catalogue = englishCatalogue();
    ASSERT_FALSE(catalogue.isEmpty());
    const QList<QmlTextKey> keys = qmlTextKeys(screensQmlSources());
    // With no keys found, nothing could be missing and the test would pass without having checked
    // a view.
    ASSERT_FALSE(keys.isEmpty()) << "no view was read";
    const QStringList missing = keysMissingFrom(catalogue, keys);
    EXPECT_TRUE(missing.isEmpty()) << "en.json lacks these keys:\n" << joined(missing).toStdString();
}

// Each way the views name a text, with its key missing from the catalogue; a key the view
// computes from a literal start is not taken for one.
TEST(QmlTextKeys, AKeyMissingFromTheCatalogueIsReportedWhereverTheViewWritesIt)
{
    const QByteArray catalogue = R"({
        "common": { "ok": "OK", "files": { "one": "{n} file", "other": "{n} files" } },
        "deviceTypes": ["Android", "iOS"]
    })";
    const QList<QmlSource> sources = {
        { QStringLiteral("Page.qml"), QStringLiteral(R"(Item {
    id: page
    function t(key) { return App.translator.scope.text(key) }
    function names(path) { return App.translator.scope.list(path) }
    Label { text: App.translator.scope.text("common.ok") }
    Label { text: App.translator.scope.text("common.gone") }
    Label { text: App.translator.scope.text('common.single', [1]) }
    Label { text: App.translator.scope.text("common.files", [3]) }
    Label { text: t("common.local") }
    Repeater { model: page.names("deviceTypes") }
    Repeater { model: page.names("common.ok") }
    Repeater { model: [{ key: "common.modelKey" }, { labelKey: "common.ok" }] }
    property string titleKey: "common.declared"
    Label { text: App.translator.scope.text("common") }
    Label { text: App.translator.scope.list("common.files") }
    Label { text: App.translator.scope.text("common." + kind) + t('common.' + kind) }
    property string computedKey: "common." + kind
})") },
        { QStringLiteral("Row.qml"), QStringLiteral(R"(Item {
    Label { text: page.t("common.throughAnId") }
    Label { text: list("common.notAHelper") + parseInt("7") }
})") },
    };
    // Both sources go in together: Row.qml calls t through page, while the function itself is
    // declared in Page.qml.
    const QStringList missing = keysMissingFrom(catalogue, qmlTextKeys(sources));
    QStringList expected = {
        QStringLiteral("Page.qml:6: common.gone"),
        QStringLiteral("Page.qml:7: common.single"),
        QStringLiteral("Page.qml:9: common.local"),
        QStringLiteral("Page.qml:11: common.ok"), // a text asked for as a list
        QStringLiteral("Page.qml:12: common.modelKey"),
        QStringLiteral("Page.qml:13: common.declared"),
        QStringLiteral("Page.qml:14: common"), // a section
        QStringLiteral("Page.qml:15: common.files"), // a plural asked for as a list
        QStringLiteral("Row.qml:2: common.throughAnId"),
    };
    // Sorting as text puts "Page.qml:11" before "Page.qml:6", which does no harm since both lists
    // are sorted the same way; a key reported twice would still show.
    QStringList sorted = missing;
    sorted.sort();
    expected.sort();
    EXPECT_EQ(joined(sorted).toStdString(), joined(expected).toStdString());
}

} // namespace
} // namespace wendaro::testing
