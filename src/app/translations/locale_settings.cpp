/*
 * Loads language units, builds trees from them and switches the current language. Every switch
 * goes through makeCurrent, which waits for ensureLoaded before it changes any state. ensureLoaded
 * fills one slot per language in the array of built trees, while a parallel array of signals lets
 * concurrent requests share a load. All these arrays are indexed by the numeric value of
 * AppLocale.
 */
#include "translations/locale_settings.h"

#include "core/logging/logger.h"
#include "translations/locale_matching.h"

#include <chrono>
#include <QCoro/QCoroTimer>

namespace wendaro {

namespace {

TranslationLoadError unavailable(AppLocale locale)
{
    return TranslationLoadError(
        QStringLiteral("The translations of \"%1\" are not available").arg(localeTag(locale)).toStdString());
}

} // namespace

LocaleSettings::UnitLoader LocaleSettings::compiledUnitLoader()
{
    return [](AppLocale locale) -> QCoro::Task<const LanguageUnit*> {
        // Loading a language is a wait like any other: its callers never finish at once.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        const LanguageUnit* unit = compiledLanguageUnit(locale);
        if (!unit) {
            throw unavailable(locale);
        }
        co_return unit;
    };
}

LocaleSettings::LocaleSettings(UnitLoader loader, PreferredLanguages preferredLanguages, QObject* parent)
    : QObject(parent)
    , m_loader(std::move(loader))
    , m_preferredLanguages(preferredLanguages ? std::move(preferredLanguages) : systemPreferredLanguages)
{
    // English needs no loader, so it can be built here without waiting; currentTranslations relies
    // on this slot being filled.
    m_builtTrees[int(AppLocale::en)] = buildTranslationsSync(AppLocale::en);
}

LocaleSettings::~LocaleSettings() = default;

std::shared_ptr<const Translations> LocaleSettings::currentTranslations() const
{
    if (const auto& tree = m_builtTrees[int(currentLocale())]) {
        return tree;
    }
    return m_builtTrees[int(AppLocale::en)];
}

QCoro::Task<std::shared_ptr<Translations>> LocaleSettings::buildTranslations(
    AppLocale locale, TranslationOverrides overrides, std::optional<PluralRule> pluralRule)
{
    if (locale == AppLocale::en) {
        co_return std::make_shared<Translations>(std::move(pluralRule), std::move(overrides));
    }
    const LanguageUnit* unit = co_await m_loader(locale);
    if (!unit) {
        throw unavailable(locale);
    }
    // Remembered so that buildTranslationsSync can build this language later without waiting. The
    // pointer is not owned, so the loader's unit must stay alive as long as these settings.
    m_loadedUnits[int(locale)] = unit;
    co_return std::make_shared<LanguageTranslations>(*unit, std::move(pluralRule), std::move(overrides));
}

std::shared_ptr<Translations> LocaleSettings::buildTranslationsSync(AppLocale locale) const
{
    if (locale == AppLocale::en) {
        return std::make_shared<Translations>();
    }
    const LanguageUnit* unit = m_loadedUnits[int(locale)];
    if (!unit) {
        throw TranslationLoadError(
            QStringLiteral("The translations of \"%1\" are not loaded").arg(localeTag(locale)).toStdString());
    }
    return std::make_shared<LanguageTranslations>(*unit);
}

QCoro::Task<void> LocaleSettings::ensureLoaded(AppLocale locale)
{
    const int index = int(locale);
    if (m_builtTrees[index]) {
        co_return;
    }
    // The signal is copied out of the slot because the loading call clears the slot before it
    // completes the signal.
    if (const std::optional<CompletionSignal> pending = m_loadingLocales[index]) {
        co_await *pending;
        co_return;
    }
    CompletionSignal load;
    // Nothing is awaited between the checks above and this mark, so a second request on the same
    // thread cannot slip in and start another load.
    m_loadingLocales[index] = load;
    std::exception_ptr failure;
    try {
        m_builtTrees[index] = co_await buildTranslations(locale);
    } catch (...) {
        // The exception is held back so that the loading mark is cleared on both paths before
        // anyone hears of the outcome.
        failure = std::current_exception();
    }
    // A failed language is not left marked as loading: the next request tries again.
    m_loadingLocales[index].reset();
    if (!failure) {
        // Sent while the tree is in place and the loading mark is gone, and before the waiting
        // requests are released.
        Q_EMIT treeChanged(locale);
    }
    if (failure) {
        // Requests waiting on the signal get the same failure that this caller gets from the
        // rethrow.
        load.fail(failure);
        std::rethrow_exception(failure);
    }
    load.complete();
}

QCoro::Task<void> LocaleSettings::loadAllTranslations()
{
    for (AppLocale locale : catalog().locales) {
        co_await ensureLoaded(locale);
    }
}

QCoro::Task<AppLocale> LocaleSettings::makeCurrent(AppLocale locale, bool followDevice)
{
    // A failed load throws here, so the previous language stays current and no signal is sent.
    co_await ensureLoaded(locale);
    m_currentLocale = locale;
    Q_EMIT currentLocaleChanged(locale);
    m_followDevice = followDevice;
    co_return locale;
}

QCoro::Task<AppLocale> LocaleSettings::switchLocale(AppLocale locale)
{
    return makeCurrent(locale, false);
}

QCoro::Task<AppLocale> LocaleSettings::useDeviceLocale()
{
    return makeCurrent(deviceLocale(m_preferredLanguages()), true);
}

QCoro::Task<AppLocale> LocaleSettings::setLocaleFromTag(const QString& tag)
{
    // A tag that cannot be matched parses as English, so it switches to English instead of
    // failing.
    return makeCurrent(parseLocaleTag(tag), false);
}

QCoro::Task<void> LocaleSettings::setPluralRule(AppLocale locale, PluralRule rule)
{
    co_await ensureLoaded(locale);
    // The rebuilt tree starts from nothing, so the overrides of the present one are copied over.
    // ensureLoaded has made sure that there is one.
    TranslationOverrides overrides = m_builtTrees[int(locale)]->meta().overrides;
    // The old tree stays in its slot until the new one is finished; if the build fails, it remains
    // in use.
    m_builtTrees[int(locale)] = co_await buildTranslations(locale, std::move(overrides), std::move(rule));
    Q_EMIT treeChanged(locale);
}

void LocaleSettings::handlePreferredLanguagesChanged(const QStringList& preferredLanguages)
{
    if (m_followDevice) {
        // The task is not awaited, so no caller could receive its failure;
        // followPreferredLanguages logs it instead. It takes the list by value because it can
        // outlive this call's argument.
        followPreferredLanguages(preferredLanguages);
    }
}

QCoro::Task<void> LocaleSettings::followPreferredLanguages(QStringList preferredLanguages)
{
    try {
        co_await makeCurrent(deviceLocale(preferredLanguages), true);
    } catch (const std::exception& error) {
        Logger("Translations")
            .warning(
                QStringLiteral("Could not follow the device's language"), QString::fromUtf8(error.what()));
    }
}

LocaleSettings& localeSettings()
{
    // Never destroyed: trees are read until the very end of the process.
    static LocaleSettings* const settings = new LocaleSettings();
    return *settings;
}

std::shared_ptr<const Translations> currentTranslations()
{
    return localeSettings().currentTranslations();
}

std::shared_ptr<const Translations> appTranslations()
{
    return currentTranslations();
}

} // namespace wendaro
