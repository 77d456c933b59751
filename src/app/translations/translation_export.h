#pragma once

#include "translations/locale_settings.h"

#include <functional>
#include <optional>
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <stdexcept>

namespace wendaro {

// Writing the exported file failed; the message is fit to show to the user.
class TranslationExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The language whose source is exported for a choice: English for none.
QString exportedTag(std::optional<AppLocale> choice);
// "assets/i18n/" + tag + ".json".
QString translationAssetName(std::optional<AppLocale> choice);
// The asset's bytes as shipped; fails with TranslationLoadError when the build has none.
QByteArray translationAssetBytes(std::optional<AppLocale> choice);
// The product name, then the tag in parentheses: "Wendaro (de).json".
QString suggestedExportFileName(const QString& appName, std::optional<AppLocale> choice);

// Replaces the file at `path` with `bytes` as a whole: the bytes go to a temporary file
// beside it that is renamed over it, so a failure leaves any earlier file untouched.
// Fails with TranslationExportError.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// Answers the place the user chose for a suggested file name, or none when cancelled.
using SaveLocationChooser = std::function<QCoro::Task<std::optional<QString>>(QString suggestedName)>;

// "Edit translation": saves the source of the chosen language (the settings choice, not the
// current language) where the user picks. Cancelling, or a failure to read the asset or to
// ask for the place, ends it quietly; a failure to write reaches the caller as
// TranslationExportError.
QCoro::Task<void> exportTranslation(
    const LocaleSettings& settings, std::optional<AppLocale> choice, SaveLocationChooser chooseSaveLocation);

} // namespace wendaro
