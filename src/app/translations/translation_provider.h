#pragma once

#include "translations/locale_settings.h"
#include "translations/toolkit_translations.h"
#include "translations/translation_scope.h"

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QObject>
#include <QPointer>

namespace wendaro {

// Wraps the application root: holds the tree of the current language as its scope, makes
// the language the toolkit's default locale, direction and texts, and replaces the scope whenever the current
// language (or the tree of it) changes, which re-evaluates every binding that reads it.
class TranslationProvider : public QObject {
    Q_OBJECT
    Q_PROPERTY(wendaro::TranslationScope* scope READ scope NOTIFY scopeChanged)
    Q_PROPERTY(QString localeTag READ localeTag NOTIFY scopeChanged)
    Q_PROPERTY(QLocale locale READ locale NOTIFY scopeChanged)
    Q_PROPERTY(Qt::LayoutDirection layoutDirection READ layoutDirection NOTIFY scopeChanged)
public:
    explicit TranslationProvider(LocaleSettings& settings, QObject* parent = nullptr);

    LocaleSettings& settings() const { return m_settings; }
    TranslationScope* scope() const { return m_scope; }
    QString localeTag() const { return m_scope->localeTag(); }
    QLocale locale() const { return m_scope->toolkitLocale(); }
    Qt::LayoutDirection layoutDirection() const { return m_scope->layoutDirection(); }

    // For the platform's report that the device's preferred languages changed.
    Q_INVOKABLE void preferredLanguagesChanged(const QStringList& preferredLanguages);

Q_SIGNALS:
    void scopeChanged();

private:
    QCoro::Task<void> follow(AppLocale locale);
    void show(std::shared_ptr<const Translations> translations);

    LocaleSettings& m_settings;
    QPointer<TranslationScope> m_scope;
    ToolkitTranslations m_toolkitTexts;
};

// The scope of the nearest TranslationProvider among `place` and its parents; fails with
// "Please wrap your app with "TranslationProvider"." when there is none.
TranslationScope& localeScopeOf(const QObject* place);

} // namespace wendaro
