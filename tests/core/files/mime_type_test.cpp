#include "core/files/mime_type.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace wendaro {
namespace {

std::optional<QString> fromDatabase(const QString& name)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) {
        return std::nullopt;
    }
    return type.name();
}

// Names a glob matches, and near misses: each wildcard filled in a few ways.
QStringList namesFromGlob(const QString& glob)
{
    QStringList names { QString() };
    for (qsizetype i = 0; i < glob.size(); ++i) {
        QStringList choices;
        if (glob[i] == QLatin1Char('*')) {
            choices = { QString(), QStringLiteral("x"), QStringLiteral("Report") };
        } else if (glob[i] == QLatin1Char('?')) {
            choices = { QStringLiteral("a"), QStringLiteral("7") };
        } else if (glob[i] == QLatin1Char('[')) {
            const qsizetype close = glob.indexOf(QLatin1Char(']'), i + 2);
            if (close < 0) {
                choices = { glob.mid(i, 1) };
            } else {
                const QString members = glob.mid(i + 1, close - i - 1);
                choices = { members.left(1), members.right(1), QStringLiteral("q") };
                i = close;
            }
        } else {
            choices = { glob.mid(i, 1) };
        }
        QStringList grown;
        for (const QString& start : names) {
            for (const QString& choice : choices) {
                grown.append(start + choice);
            }
        }
        names = grown.mid(0, 64);
    }
    QStringList withCases;
    for (const QString& name : names) {
        withCases << name << name.toUpper() << name.toLower() << QStringLiteral("notes.") + name;
    }
    return withCases;
}

QStringList globsOfTable()
{
    QStringList globs;
    const QStringList files = QStandardPaths::locateAll(
        QStandardPaths::GenericDataLocation, QStringLiteral("mime/globs2"), QStandardPaths::LocateFile);
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().trimmed().split(':');
            if (fields.size() >= 3 && !fields[0].startsWith('#')) {
                globs.append(QString::fromUtf8(fields[2]));
            }
        }
    }
    return globs;
}

// The answers by extension are a shortcut only: for every name the table's globs can tell
// apart, and every other, the answer is the database's own, asked first and again.
TEST(MimeTypeForFileName, AnswersAsTheDatabaseForEveryGlobOfTheTable)
{
    QStringList names { QStringLiteral("f0001.txt"), QStringLiteral("photo.JPEG"),
        QStringLiteral("photo.jpeg"), QStringLiteral("x.C"), QStringLiteral("x.c"),
        QStringLiteral("a.tar.gz"), QStringLiteral("archive.gz"), QStringLiteral("README.txt"),
        QStringLiteral("readme.md"), QStringLiteral("CMakeLists.txt"), QStringLiteral("cmakelists.TXT"),
        QStringLiteral("meson_options.txt"), QStringLiteral("Makefile"), QStringLiteral("Makefile.am"),
        QStringLiteral("SConscript.py"), QStringLiteral("page.1"), QStringLiteral("123.vdr"),
        QStringLiteral("12.vdr"), QStringLiteral("clip.anim1"), QStringLiteral("x.txt~"),
        QStringLiteral("lib.so.1"), QStringLiteral("r\u00e9sum\u00e9.pdf"), QStringLiteral(".bashrc"),
        QStringLiteral("noextension"), QStringLiteral("trailing."), QStringLiteral("Report (1).pdf"),
        QStringLiteral("a:b.txt"), QStringLiteral("x.unknownext"), QStringLiteral("core"),
        QStringLiteral("core.txt") };
    for (const QString& glob : globsOfTable()) {
        names += namesFromGlob(glob);
    }
    ASSERT_GT(names.size(), 1000);
    for (int pass = 0; pass < 2; ++pass) {
        for (const QString& name : names) {
            EXPECT_EQ(mimeTypeForFileName(name), fromDatabase(name))
                << name.toStdString() << " pass " << pass;
        }
    }
}

} // namespace
} // namespace wendaro
