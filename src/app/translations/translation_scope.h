#pragma once

#include "translations/generated/translation_tree.h"

#include <memory>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace wendaro {

// The tree that a TranslationProvider shows, as views read it. A view reads its texts
// through the provider's `scope` property, so that its bindings are evaluated again when the
// language changes:
//   text: translator.scope.text("devices.pairedWith", [device.alias])
//   text: translator.scope.text("transfers.hoursRemaining", [hours])   // the count first
// Every text is plain text; show it as such (Text.PlainText), it may hold other devices' names.
class TranslationScope : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString localeTag READ localeTag CONSTANT)
    Q_PROPERTY(QString languageName READ languageName CONSTANT)
    Q_PROPERTY(Qt::LayoutDirection layoutDirection READ layoutDirection CONSTANT)
public:
    explicit TranslationScope(std::shared_ptr<const Translations> translations, QObject* parent = nullptr);

    const Translations& translations() const { return *m_translations; }
    const std::shared_ptr<const Translations>& sharedTranslations() const { return m_translations; }
    AppLocale locale() const { return m_translations->meta().locale; }
    QString localeTag() const { return wendaro::localeTag(locale()); }
    QString languageName() const { return m_translations->languageName(); }
    QLocale toolkitLocale() const;
    // Arabic is laid out right to left.
    Qt::LayoutDirection layoutDirection() const;

    // A plain text, a text with values or a plural text by its key path; values in the order
    // of the English text.
    Q_INVOKABLE QString text(const QString& path, const QVariantList& values = {}) const;
    Q_INVOKABLE QStringList list(const QString& path) const;
    // The text to give a label that the style draws in capitals. The style capitalises letter
    // by letter, which is wrong where the language writes capitals otherwise: Greek drops the
    // accents, Turkish keeps the dot of the i. There the text comes back in the language's own
    // capitals; elsewhere it comes back as it is.
    Q_INVOKABLE QString capitals(const QString& text) const;

private:
    std::shared_ptr<const Translations> m_translations;
};

} // namespace wendaro
