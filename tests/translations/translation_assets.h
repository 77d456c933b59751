#pragma once

#include "support/test_env.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace wendaro::testing {

// assets/i18n of the source tree these tests were built from.
inline QString translationAssetDir()
{
    return sourcePath(QStringLiteral("assets/i18n"));
}

inline QByteArray readTranslationAsset(const QString& tag)
{
    QFile file(translationAssetDir() + QLatin1Char('/') + tag + QStringLiteral(".json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The tags of every translation file present.
inline QStringList translationAssetTags()
{
    QStringList tags;
    for (const QFileInfo& file :
        QDir(translationAssetDir()).entryInfoList({ QStringLiteral("*.json") }, QDir::Files, QDir::Name)) {
        tags.append(file.completeBaseName());
    }
    return tags;
}

} // namespace wendaro::testing
