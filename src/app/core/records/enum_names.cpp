#include "core/records/enum_names.h"

namespace wendaro::detail {

QStringList splitEnumNames(const char* declaration)
{
    QStringList names;
    for (const QString& part : QString::fromLatin1(declaration).split(QLatin1Char(','))) {
        // "name = 3" keeps only the name; values are positional in this project anyway.
        names.append(part.section(QLatin1Char('='), 0, 0).trimmed());
    }
    return names;
}

}  // namespace wendaro::detail
