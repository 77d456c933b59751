/*
 * Keeps one scope object matching the current language and swaps it when the settings report a new
 * language or a rebuilt tree. A language change first waits for the load and then shows the tree,
 * while a rebuilt tree is shown at once if it belongs to the current language. Showing also
 * updates the toolkit's locale, texts and direction.
 */
#include "translations/translation_provider.h"

#include "core/logging/logger.h"

#include <QGuiApplication>
#include <stdexcept>

namespace wendaro {

TranslationProvider::TranslationProvider(LocaleSettings& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
{
    // Comes first so that a scope exists before anyone reads the properties, whose getters
    // dereference it unchecked.
    show(m_settings.currentTranslations());
    connect(&m_settings, &LocaleSettings::currentLocaleChanged, this,
        [this](AppLocale locale) { follow(locale); });
    connect(&m_settings, &LocaleSettings::treeChanged, this, [this](AppLocale locale) {
        if (locale == m_settings.currentLocale()) {
            show(m_settings.currentTranslations());
        }
    });
}

void TranslationProvider::preferredLanguagesChanged(const QStringList& preferredLanguages)
{
    m_settings.handlePreferredLanguagesChanged(preferredLanguages);
}

QCoro::Task<void> TranslationProvider::follow(AppLocale locale)
{
    const QPointer<TranslationProvider> self(this);
    try {
        co_await m_settings.ensureLoaded(locale);
    } catch (const std::exception& error) {
        Logger("Translations")
            .warning(QStringLiteral("Could not load the language \"%1\"").arg(wendaro::localeTag(locale)),
                QString::fromUtf8(error.what()));
    }
    // Both may have changed during the wait. If German is requested and French chosen before it
    // loads, the German request ends here without showing anything; the pointer is tested first
    // because m_settings belongs to this object.
    if (self && m_settings.currentLocale() == locale) {
        show(m_settings.currentTranslations());
    }
}

void TranslationProvider::show(std::shared_ptr<const Translations> translations)
{
    if (m_scope && m_scope->sharedTranslations() == translations) {
        return;
    }
    // Deleted later rather than now, since bindings may hold the old scope until scopeChanged
    // makes them read the new one. The signal therefore comes last, after locale and direction are
    // set.
    if (m_scope) {
        m_scope->deleteLater();
    }
    m_scope = new TranslationScope(std::move(translations), this);
    const QLocale locale = m_scope->toolkitLocale();
    QLocale::setDefault(locale);
    m_toolkitTexts.use(locale);
    // The toolkit's dialogs mirror with the language even where the system lacks its texts.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setLayoutDirection(locale.textDirection());
    }
    Q_EMIT scopeChanged();
}

TranslationScope& localeScopeOf(const QObject* place)
{
    // The search begins with the place itself, so a provider finds its own scope; a null place
    // ends in the exception.
    for (const QObject* object = place; object; object = object->parent()) {
        if (const auto* provider = qobject_cast<const TranslationProvider*>(object)) {
            return *provider->scope();
        }
    }
    throw std::logic_error("Please wrap your app with \"TranslationProvider\".");
}

} // namespace wendaro
