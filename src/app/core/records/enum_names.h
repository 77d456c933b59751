#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QStringList>

namespace wendaro::detail {
QStringList splitEnumNames(const char* declaration);
}

// Declares an enum class whose value names are known at run time, for the record mappings:
//   WENDARO_ENUM(DeviceType, android, ios, mac)
// An unknown name fails to decode. WENDARO_ENUM_WITH_FALLBACK(Name, fallback, values...)
// declares one whose unknown names read as the fallback value. Values are positional: the
// declaration index is int(value). enumText gives the printed form "DeviceType.mac". A value
// whose name is a C++ keyword takes a trailing underscore that its name leaves out (delete_).
#define WENDARO_ENUM_COMMON(Name, ...)                                                                       \
    enum class Name { __VA_ARGS__ };                                                                         \
    inline const QStringList& enumValueNames(Name)                                                           \
    {                                                                                                        \
        static const QStringList names = ::wendaro::detail::splitEnumNames(#__VA_ARGS__);                    \
        return names;                                                                                        \
    }                                                                                                        \
    inline QString enumTypeName(Name)                                                                        \
    {                                                                                                        \
        return QStringLiteral(#Name);                                                                        \
    }                                                                                                        \
    inline QString enumName(Name value)                                                                      \
    {                                                                                                        \
        return enumValueNames(Name {}).value(int(value));                                                    \
    }                                                                                                        \
    inline QString enumText(Name value)                                                                      \
    {                                                                                                        \
        return enumTypeName(value) + QLatin1Char('.') + enumName(value);                                     \
    }                                                                                                        \
    inline std::optional<Name> enumFromName(Name, const QString& text)                                       \
    {                                                                                                        \
        const int index = enumValueNames(Name {}).indexOf(text);                                             \
        return index < 0 ? std::nullopt : std::optional<Name>(Name(index));                                  \
    }

#define WENDARO_ENUM(Name, ...)                                                                              \
    WENDARO_ENUM_COMMON(Name, __VA_ARGS__)                                                                   \
    inline std::optional<Name> enumFallback(Name)                                                            \
    {                                                                                                        \
        return std::nullopt;                                                                                 \
    }

#define WENDARO_ENUM_WITH_FALLBACK(Name, Fallback, ...)                                                      \
    WENDARO_ENUM_COMMON(Name, __VA_ARGS__)                                                                   \
    inline std::optional<Name> enumFallback(Name)                                                            \
    {                                                                                                        \
        return Name::Fallback;                                                                               \
    }

namespace wendaro {

// Every value of a declared enum, in declaration order.
template <class E> QList<E> enumValues()
{
    QList<E> values;
    for (int index = 0; index < enumValueNames(E {}).size(); ++index) {
        values.append(E(index));
    }
    return values;
}

} // namespace wendaro
