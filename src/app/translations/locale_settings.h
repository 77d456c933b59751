#pragma once

#include "core/async/completion_signal.h"
#include "core/settings/app_locale.h"
#include "translations/language_translations.h"
#include "translations/locale_catalog.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <stdexcept>

namespace wendaro {

// A language whose definitions could not be loaded.
class TranslationLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one owner of the translation trees, and of which language is current.
//
// Only English is built at creation; another language is built when first needed, after its
// unit of definitions has been loaded (a wait on the event loop). Trees are kept for the life
// of the object; an entry is replaced only when a plural rule is set for its language.
class LocaleSettings : public QObject {
    Q_OBJECT
public:
    // Loads a language's definitions; fails with TranslationLoadError when it cannot.
    using UnitLoader = std::function<QCoro::Task<const LanguageUnit*>(AppLocale)>;
    using PreferredLanguages = std::function<QStringList()>;

    // The loader of the units compiled into the application.
    static UnitLoader compiledUnitLoader();

    explicit LocaleSettings(UnitLoader loader = compiledUnitLoader(),
        PreferredLanguages preferredLanguages = {}, QObject* parent = nullptr);
    ~LocaleSettings() override;

    const LocaleCatalog& catalog() const { return localeCatalog(); }
    // The tree of the current language, or English while that one is not built. Never loads.
    std::shared_ptr<const Translations> currentTranslations() const;
    // The current language; English until one is made current.
    AppLocale currentLocale() const { return m_currentLocale.value_or(AppLocale::en); }
    bool followDevice() const { return m_followDevice; }
    // Null while the language is not built.
    std::shared_ptr<const Translations> builtTree(AppLocale locale) const
    {
        return m_builtTrees[int(locale)];
    }
    bool isLoading(AppLocale locale) const { return m_loadingLocales[int(locale)].has_value(); }

    QCoro::Task<std::shared_ptr<Translations>> buildTranslations(AppLocale locale,
        TranslationOverrides overrides = {}, std::optional<PluralRule> pluralRule = std::nullopt);
    // Only for a language whose unit is loaded already (English always is).
    std::shared_ptr<Translations> buildTranslationsSync(AppLocale locale) const;

    // Builds the language's tree unless it is built; a request made while the language is
    // loading waits for that same load and shares its outcome.
    QCoro::Task<void> ensureLoaded(AppLocale locale);
    // Every language in AppLocale order, one after the other; stops at the first failure.
    QCoro::Task<void> loadAllTranslations();

    QCoro::Task<AppLocale> switchLocale(AppLocale locale);
    // The best match for the device's preferred languages, followed from then on.
    QCoro::Task<AppLocale> useDeviceLocale();
    QCoro::Task<AppLocale> setLocaleFromTag(const QString& tag);
    // Rebuilds the language's tree so that its plural texts use the rule.
    QCoro::Task<void> setPluralRule(AppLocale locale, PluralRule rule);

    // The device reported new preferred languages: followed while followDevice() holds.
    void handlePreferredLanguagesChanged(const QStringList& preferredLanguages);

Q_SIGNALS:
    void currentLocaleChanged(wendaro::AppLocale locale);
    // A language's tree was built or replaced.
    void treeChanged(wendaro::AppLocale locale);

private:
    QCoro::Task<AppLocale> makeCurrent(AppLocale locale, bool followDevice);
    QCoro::Task<void> followPreferredLanguages(QStringList preferredLanguages);

    UnitLoader m_loader;
    PreferredLanguages m_preferredLanguages;
    static constexpr int kLocaleCount = int(AppLocale::zhHant) + 1;
    std::array<std::shared_ptr<Translations>, kLocaleCount> m_builtTrees;
    std::array<std::optional<CompletionSignal>, kLocaleCount> m_loadingLocales;
    std::array<const LanguageUnit*, kLocaleCount> m_loadedUnits {};
    std::optional<AppLocale> m_currentLocale;
    bool m_followDevice = false;
};

// The process's one LocaleSettings, created on first use.
LocaleSettings& localeSettings();

// The tree of the current language (English when that one is not built). Fetch it anew for
// every build of what is shown; keep no tree, section or text across builds.
std::shared_ptr<const Translations> currentTranslations();
std::shared_ptr<const Translations> appTranslations();

} // namespace wendaro
