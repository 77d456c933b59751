#pragma once

#include "core/records/record.h"
#include "core/settings/app_locale.h"
#include "core/settings/argb_color.h"
#include "core/settings/shared_root.h"

#include <limits>
#include <optional>
#include <QString>
#include <QStringList>

namespace wendaro {

// How a setting of each type is stored: `Stored` is the kind of preference value it is kept
// as, `decode` answers nothing for a stored value that names no value of the type.
template <class T> struct SettingCodec;

template <class T> struct SameKindSettingCodec {
    using Stored = T;
    static std::optional<T> decode(const T& stored) { return stored; }
    static T encode(const T& value) { return value; }
};

template <> struct SettingCodec<bool> : SameKindSettingCodec<bool> {
};
template <> struct SettingCodec<QString> : SameKindSettingCodec<QString> {
};
template <> struct SettingCodec<qint64> : SameKindSettingCodec<qint64> {
};

template <> struct SettingCodec<int> {
    using Stored = qint64;
    static std::optional<int> decode(qint64 stored)
    {
        if (stored < std::numeric_limits<int>::min() || stored > std::numeric_limits<int>::max()) {
            return std::nullopt;
        }
        return int(stored);
    }
    static qint64 encode(int value) { return value; }
};

// By the value names, case-sensitive.
template <MappedEnum T> struct SettingCodec<T> {
    using Stored = QString;
    static std::optional<T> decode(const QString& stored) { return enumFromName(T {}, stored); }
    static QString encode(T value) { return enumName(value); }
};

// By the language tag, not the value name.
template <> struct SettingCodec<AppLocale> {
    using Stored = QString;
    static std::optional<AppLocale> decode(const QString& stored) { return appLocaleFromTag(stored); }
    static QString encode(AppLocale value) { return localeTag(value); }
};

template <> struct SettingCodec<ArgbColor> {
    using Stored = qint64;
    static std::optional<ArgbColor> decode(qint64 stored) { return ArgbColor { quint32(stored) }; }
    static qint64 encode(ArgbColor value) { return value.argb; }
};

// Each root as the JSON text of its record. An element that does not decode (a newer
// version's, a damaged one) is left out of the list, with a warning, and stays stored.
template <> struct SettingCodec<QList<SharedRoot>> {
    using Stored = QStringList;
    static std::optional<QList<SharedRoot>> decode(const QStringList& stored);
    // The texts that store `roots` where `stored` is what the key holds now: a root read from
    // a text holding more than this version writes (a newer version's members) is written as
    // that text while unchanged, and over it once changed, so that those members stay; the
    // stored texts that do not decode follow the roots unchanged.
    static QStringList encode(const QList<SharedRoot>& roots, const QStringList& stored);
};

} // namespace wendaro
