/*
 * Finds a value's kind name by its alternative's index in kPreferenceKinds.
 */
#include "core/persistence/preference_value.h"

namespace wendaro {

QString preferenceKindName(const PreferenceValue& value)
{
    return QString::fromLatin1(kPreferenceKinds[value.index()]);
}

} // namespace wendaro
