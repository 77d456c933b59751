#include "core/records/enum_names.h"

namespace wendaro::detail {

QStringList splitEnumNames(const char* declaration)
{
    QStringList names;
    for (const QString& part : QString::fromLatin1(declaration).split(QLatin1Char(','))) {
        // "name = 3" keeps only the name; values are positional in this project anyway.
        QString name = part.section(QLatin1Char('='), 0, 0).trimmed();
        // A value named after a C++ keyword is declared with a trailing underscore (delete_).
        if (name.endsWith(QLatin1Char('_'))) {
            name.chop(1);
        }
        names.append(name);
    }
    return names;
}

} // namespace wendaro::detail
