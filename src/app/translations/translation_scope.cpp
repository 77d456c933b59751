/*
 * Answers a view's reads from one shared translation tree: texts and lists are looked up in it by
 * path, while direction and capitals go through the QLocale made from the tree's locale.
 */
#include "translations/translation_scope.h"

#include "translations/toolkit_locale.h"

namespace wendaro {

TranslationScope::TranslationScope(std::shared_ptr<const Translations> translations, QObject* parent)
    : QObject(parent)
    , m_translations(std::move(translations))
{
}

QLocale TranslationScope::toolkitLocale() const
{
    return wendaro::toolkitLocale(locale());
}

Qt::LayoutDirection TranslationScope::layoutDirection() const
{
    return toolkitLocale().textDirection();
}

QString TranslationScope::text(const QString& path, const QVariantList& values) const
{
    return m_translations->textAt(path, values);
}

QStringList TranslationScope::list(const QString& path) const
{
    return m_translations->listAt(path);
}

QString TranslationScope::capitals(const QString& text) const
{
    const QString capitals = toolkitLocale().toUpper(text);
    // Where both ways of capitalising agree, the style's own capitals will do and the text goes
    // back untouched. In Turkish "i" becomes "İ" instead of "I", so the capitals are returned.
    return capitals == text.toUpper() ? text : capitals;
}

} // namespace wendaro
