#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace wendaro::testing {

struct QmlSource {
    QString name;
    QString text;
};

// A translation key written as a literal in a view, and where.
struct QmlTextKey {
    QString key;
    // Asked for through list(): the catalogue must hold a list there, not a text.
    bool list = false;
    QString where; // "File.qml:12"
};

// Every literal key of these views: the arguments of the translator's text() and list(), of
// any view's own helper that hands its argument straight on to one of them (`function t(key)
// { return App.translator.scope.text(key) }`, called as `t("...")` or `page.t("...")`), and the
// values of properties named `key` or `...Key`, which the views pass to those calls. A key
// the views compute is not seen here.
QList<QmlTextKey> qmlTextKeys(const QList<QmlSource>& sources);

// "where: key" for each key that the catalogue (a translation file's JSON) lacks, or holds as
// another kind (a section, or a list asked for as a text and the other way round).
QStringList keysMissingFrom(const QByteArray& catalogue, const QList<QmlTextKey>& keys);

// The views of the screens' QML module in this source tree.
QList<QmlSource> screensQmlSources();

} // namespace wendaro::testing
