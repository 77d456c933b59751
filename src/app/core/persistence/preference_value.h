#pragma once

#include <optional>
#include <QMap>
#include <QString>
#include <QStringList>
#include <variant>

namespace wendaro {

// One stored value with its kind; the alternatives' order is the order of kPreferenceKinds.
using PreferenceValue = std::variant<bool, qint64, double, QString, QStringList>;
using PreferenceValues = QMap<QString, PreferenceValue>;

// The kind names, as written in the preferences file and in type errors.
inline constexpr const char* kPreferenceKinds[] = { "bool", "int", "double", "string", "stringList" };

QString preferenceKindName(const PreferenceValue& value);

template <class T> QString preferenceKindName()
{
    return preferenceKindName(PreferenceValue(std::in_place_type<T>));
}

} // namespace wendaro
