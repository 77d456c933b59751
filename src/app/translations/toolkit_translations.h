#pragma once

#include <memory>
#include <QLocale>
#include <QString>

class QTranslator;

namespace wendaro {

// The toolkit's own texts (its file dialog, its standard buttons) in the
// interface language, from the translations the system ships for the toolkit; the toolkit
// also takes its reading direction from them. A language the system has no texts for leaves
// the toolkit in English.
class ToolkitTranslations {
public:
    // The folder of the toolkit's translation files; by default the one the toolkit was
    // installed with.
    explicit ToolkitTranslations(QString folder = installedFolder());
    ~ToolkitTranslations();
    ToolkitTranslations(const ToolkitTranslations&) = delete;
    ToolkitTranslations& operator=(const ToolkitTranslations&) = delete;

    // The toolkit's texts become those of `locale`, replacing the previous language's; false
    // when the folder holds none for it.
    bool use(const QLocale& locale);

    static QString installedFolder();

private:
    QString m_folder;
    QString m_localeName;
    bool m_found = false;
    std::unique_ptr<QTranslator> m_translator;
};

} // namespace wendaro
