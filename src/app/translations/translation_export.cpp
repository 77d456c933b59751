/*
 * Saves the shipped source of a language to a place the user picks. The bytes are fetched first,
 * then a file name is suggested and the chooser awaited, and last the file is written in one
 * replacing step. Failures before the write are logged and end the export, while write failures
 * are thrown to the caller.
 */
#include "translations/translation_export.h"

#include "core/logging/logger.h"

#include <QSaveFile>

namespace wendaro {

QString exportedTag(std::optional<AppLocale> choice)
{
    return localeTag(choice.value_or(AppLocale::en));
}

QString translationAssetName(std::optional<AppLocale> choice)
{
    return QStringLiteral("assets/i18n/") + exportedTag(choice) + QStringLiteral(".json");
}

QByteArray translationAssetBytes(std::optional<AppLocale> choice)
{
    const AppLocale locale = choice.value_or(AppLocale::en);
    // English has its own accessor and cannot be missing here; for the other languages the
    // compiled unit may be null.
    const LanguageUnit* unit = locale == AppLocale::en ? &englishUnit() : compiledLanguageUnit(locale);
    if (!unit) {
        throw TranslationLoadError(
            (QStringLiteral("No asset ") + translationAssetName(choice)).toStdString());
    }
    return unit->source.toByteArray();
}

QString suggestedExportFileName(const QString& appName, std::optional<AppLocale> choice)
{
    return appName + QStringLiteral(" (") + exportedTag(choice) + QStringLiteral(").json");
}

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw TranslationExportError(file.errorString().toStdString());
    }
    // A short write counts as a failure as well. The error text is copied before cancelWriting,
    // and nothing replaces the target until commit succeeds.
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        throw TranslationExportError(error.toStdString());
    }
    if (!file.commit()) {
        throw TranslationExportError(file.errorString().toStdString());
    }
}

QCoro::Task<void> exportTranslation(
    const LocaleSettings& settings, std::optional<AppLocale> choice, SaveLocationChooser chooseSaveLocation)
{
    const Logger logger("Translations");
    QByteArray bytes;
    try {
        // Read before the chooser is called, so a language without an asset never makes the user
        // pick a place for nothing.
        bytes = translationAssetBytes(choice);
    } catch (const std::exception& error) {
        logger.warning(QStringLiteral("Could not read ") + translationAssetName(choice),
            QString::fromUtf8(error.what()));
        co_return;
    }
    const QString suggestedName = suggestedExportFileName(settings.currentTranslations()->appName(), choice);
    std::optional<QString> path;
    try {
        auto choosing = chooseSaveLocation(suggestedName);
        path = co_await choosing;
    } catch (const std::exception& error) {
        logger.warning(
            QStringLiteral("Could not ask where to save the translation"), QString::fromUtf8(error.what()));
        co_return;
    }
    if (!path) {
        co_return;
    }
    // Stands outside the try blocks on purpose: a TranslationExportError has to leave the
    // coroutine and reach whoever awaits it.
    writeFileAtomically(*path, bytes);
}

} // namespace wendaro
