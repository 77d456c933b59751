#include "translations/toolkit_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace wendaro {

ToolkitTranslations::ToolkitTranslations(QString folder)
    : m_folder(std::move(folder))
{
}

ToolkitTranslations::~ToolkitTranslations()
{
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
    }
}

QString ToolkitTranslations::installedFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool ToolkitTranslations::use(const QLocale& locale)
{
    // The tree of a language is rebuilt at start-up (its plural rule): the files stay.
    if (m_translator && locale.name() == m_localeName) {
        return m_found;
    }
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
    }
    m_translator = std::make_unique<QTranslator>();
    m_localeName = locale.name();
    // "qt_<language>" names the toolkit's modules (base, declarative, multimedia) and loads them.
    m_found = m_translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), m_folder);
    if (m_found) {
        QCoreApplication::installTranslator(m_translator.get());
    }
    return m_found;
}

} // namespace wendaro
