/*
 * Reads and writes typed settings over the preferences store, with a codec for each type. A read
 * goes from readStored, which fetches the raw kind, through the codec's decode to checkedSetting,
 * and gives the default when there is nothing to decode or decoding fails. A write encodes the
 * value and returns the store's own task. The codec of the shared roots also takes the stored
 * texts, so that one which does not decode survives the write.
 */
#include "core/persistence/persistence_service.h"

#include "core/logging/logger.h"
#include "core/persistence/setting_codec.h"
#include "core/records/stored_record_texts.h"

namespace wendaro {

namespace {

const Logger kLog(QStringLiteral("Preferences"));

QString keyText(const char* key)
{
    return QString::fromLatin1(key);
}

// Peels the std::optional off a setting's type, so that an optional setting uses the codec of the
// value it holds.
template <class T> struct OptionalInner {
    using Type = T;
};
template <class T> struct OptionalInner<std::optional<T>> {
    using Type = T;
};

// The root a stored text holds, with the object its fields were read from.
std::optional<std::pair<SharedRoot, JsonValue>> decodedRoot(const QString& text, QString* failure = nullptr)
{
    QString error;
    // Number texts are kept because this object can be written back later, and its numbers should
    // then stand as they were read.
    const std::optional<JsonValue> object = JsonValue::parseKeepingNumberTexts(text.toUtf8(), &error);
    try {
        if (!object) {
            throw MappingError(QStringLiteral("decode"), QStringLiteral("(SharedRoot)"), error);
        }
        return std::pair(fromMap<SharedRoot>(*object), *object);
    } catch (const MappingError& mapping) {
        if (failure) {
            *failure = mapping.message();
        }
        return std::nullopt;
    }
}

// How storedRecordTexts reads a root's text, writes a root or an already read object, and tells
// which root is which: by id alone.
const StoredRecordForm<SharedRoot>& storedRootForm()
{
    static const StoredRecordForm<SharedRoot> form {
        [](const QString& text) { return decodedRoot(text); },
        [](const SharedRoot& root) { return QString::fromUtf8(toJsonText(root)); },
        [](const QString&, const JsonValue& object) { return QString::fromUtf8(object.toJsonText()); },
        [](const SharedRoot& root) { return root.id; },
    };
    return form;
}

} // namespace

std::optional<QList<SharedRoot>> SettingCodec<QList<SharedRoot>>::decode(const QStringList& stored)
{
    // Gives a list in any case, so when no text decodes the setting is empty, not the default. Of
    // three texts with a bad second one, two roots remain and the warning names index 1.
    QList<SharedRoot> roots;
    for (qsizetype index = 0; index < stored.size(); ++index) {
        QString failure;
        if (std::optional<std::pair<SharedRoot, JsonValue>> root = decodedRoot(stored[index], &failure)) {
            roots.append(std::move(root->first));
        } else {
            kLog.warning(QStringLiteral("Kept stored shared root ") + QString::number(index)
                    + QStringLiteral(", which does not decode, as it is; it is not shared"),
                failure);
        }
    }
    return roots;
}

QStringList SettingCodec<QList<SharedRoot>>::encode(const QList<SharedRoot>& roots, const QStringList& stored)
{
    StoredRecordTexts texts = storedRecordTexts(roots, stored, storedRootForm());
    // Without this the texts that do not decode would be lost at the first write of the roots.
    // They end up after the others, whatever their place was.
    texts.texts.append(texts.unreadable);
    return texts.texts;
}

PersistenceService::PersistenceService(PreferencesStore store)
    : m_store(std::move(store))
{
}

template <class T>
std::optional<T> PersistenceService::readStored(const char* key, bool warnOfAnotherKind) const
{
    const QString name = keyText(key);
    try {
        // The stored kind follows T at compile time; the static_assert stops a codec whose stored
        // type is none of the four.
        if constexpr (std::is_same_v<T, bool>) {
            return m_store.readBool(name);
        } else if constexpr (std::is_same_v<T, qint64>) {
            return m_store.readInt(name);
        } else if constexpr (std::is_same_v<T, QString>) {
            return m_store.readString(name);
        } else {
            static_assert(std::is_same_v<T, QStringList>);
            return m_store.readStringList(name);
        }
    } catch (const UnreadablePreferenceError&) {
        // Said once, when the file was loaded.
        return std::nullopt;
    } catch (const PreferenceTypeError& error) {
        if (warnOfAnotherKind) {
            kLog.warning(QStringLiteral("Using the default of preference ") + name,
                QString::fromStdString(error.what()));
        }
        return std::nullopt;
    }
}

QStringList PersistenceService::readStoredTexts(const char* key, bool warnOfAnotherKind) const
{
    return readStored<QStringList>(key, warnOfAnotherKind).value_or(QStringList());
}

template <class T, class Check>
T PersistenceService::readSetting(const char* key, const T& fallback, Check check) const
{
    using Codec = SettingCodec<typename OptionalInner<T>::Type>;
    const std::optional<typename Codec::Stored> stored = readStored<typename Codec::Stored>(key);
    if (!stored) {
        return fallback;
    }
    const auto decoded = Codec::decode(*stored);
    if (!decoded) {
        return fallback;
    }
    // T(...) wraps the decoded value again when the setting is optional, as the codec knows only
    // the inner type.
    return checkedSetting(T(*decoded), fallback, check);
}

template <class T> QCoro::Task<void> PersistenceService::writeSetting(const char* key, const T& value)
{
    const QString name = keyText(key);
    if constexpr (IsOptional<T>::value) {
        // An unset value has no stored form, so the key goes; a set one comes back here with its
        // inner type.
        if (!value) {
            return m_store.remove(name);
        }
        return writeSetting(key, *value);
    } else {
        const auto stored = [&] {
            // Chosen by whether the codec's encode takes the stored texts as a second argument, as
            // the one for shared roots does. They are read without a warning, since a value of
            // another kind is about to be replaced anyway.
            if constexpr (requires { SettingCodec<T>::encode(value, QStringList()); }) {
                // A list whose stored elements this version may not read in full.
                return SettingCodec<T>::encode(
                    value, readStored<QStringList>(key, false).value_or(QStringList()));
            } else {
                return SettingCodec<T>::encode(value);
            }
        }();
        using Stored = std::remove_cvref_t<decltype(stored)>;
        // The kind written follows the type encode returned, so it must be the codec's Stored
        // type, the one a later read asks for.
        if constexpr (std::is_same_v<Stored, bool>) {
            return m_store.writeBool(name, stored);
        } else if constexpr (std::is_same_v<Stored, qint64>) {
            return m_store.writeInt(name, stored);
        } else if constexpr (std::is_same_v<Stored, QString>) {
            return m_store.writeString(name, stored);
        } else {
            static_assert(std::is_same_v<Stored, QStringList>);
            return m_store.writeStringList(name, stored);
        }
    }
}

#define WENDARO_SETTING_ACCESSORS(Name, member, Type, fallback, key, check, setter)                          \
    Type PersistenceService::read##Name() const                                                              \
    {                                                                                                        \
        return readSetting<Type>(key, Type(fallback), check);                                                \
    }                                                                                                        \
    QCoro::Task<void> PersistenceService::write##Name(const Type& value)                                     \
    {                                                                                                        \
        return writeSetting(key, value);                                                                     \
    }
// Each row of the settings table becomes one read and one write; `member` and `setter` are not
// used here.
WENDARO_SETTINGS(WENDARO_SETTING_ACCESSORS)
#undef WENDARO_SETTING_ACCESSORS

bool PersistenceService::readWelcomeCompleted() const
{
    return readStored<bool>(kWelcomeCompletedKey).value_or(false);
}

QCoro::Task<void> PersistenceService::setWelcomeCompleted()
{
    return m_store.writeBool(keyText(kWelcomeCompletedKey), true);
}

QCoro::Task<void> PersistenceService::resetAllData()
{
    return m_store.clearForGood();
}

} // namespace wendaro
