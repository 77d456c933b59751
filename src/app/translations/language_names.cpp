/*
 * Reads language names from built trees, and has a page redrawn after an attempt to build them
 * all.
 */
#include "translations/language_names.h"

#include "core/logging/logger.h"

namespace wendaro {

QString localeDisplayName(const LocaleSettings& settings, AppLocale locale)
{
    const std::shared_ptr<const Translations> tree = settings.builtTree(locale);
    return tree ? tree->languageName() : QString();
}

QCoro::Task<void> loadLanguageNames(
    LocaleSettings& settings, QPointer<QObject> page, std::function<void()> rebuild)
{
    try {
        co_await settings.loadAllTranslations();
    } catch (const std::exception& error) {
        // The failure ends here, so the page is still rebuilt with the names that did load.
        Logger("Translations")
            .warning(QStringLiteral("Could not load every language"), QString::fromUtf8(error.what()));
    }
    if (page) {
        rebuild();
    }
}

} // namespace wendaro
