/*
 * Turns the preferences file into content and back, and replaces the file in one step. Loading
 * sorts the members into values that were understood, the original members of those read only in
 * part or written differently, and members that could not be read. Saving puts the three together
 * again, so that what this version does not know survives. The text then goes to a temporary copy
 * that is flushed and renamed over the file. A file that is no JSON object is moved aside at
 * loading, so that a later save does not overwrite it.
 */
#include "core/persistence/preferences_file.h"

#include "core/json/json_value.h"
#include "core/logging/logger.h"
#include "core/persistence/preferences_store.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace wendaro {

namespace {

const Logger kLog(QStringLiteral("Preferences"));

// A write's temporary copy: this and six characters of mkstemp's.
const QString kTemporaryCopyPrefix = QStringLiteral(".preferences-");

JsonValue encodeValue(const PreferenceValue& value)
{
    return std::visit(
        [](const auto& held) -> JsonValue {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, QStringList>) {
                JsonValue array = JsonValue::array();
                for (const QString& text : held) {
                    array.append(text);
                }
                return array;
            } else {
                return held;
            }
        },
        value);
}

// What this version reads of a member's value. A list of texts with elements of other kinds
// reads as its texts, and `*partly` is set.
std::optional<PreferenceValue> decodeValue(const QString& kind, const JsonValue& value, bool* partly)
{
    *partly = false;
    // The kind and the JSON type must agree: 1.5 under "int" is not read at all, while 3 under
    // "double" is read as 3.0.
    if (kind == QLatin1String("bool") && value.isBool()) {
        return value.toBool();
    }
    if (kind == QLatin1String("int") && value.isInteger()) {
        return value.toInteger();
    }
    if (kind == QLatin1String("double") && value.isNumber()) {
        return value.toDouble();
    }
    if (kind == QLatin1String("string") && value.isString()) {
        return value.toString();
    }
    if (kind == QLatin1String("stringList") && value.isArray()) {
        QStringList texts;
        for (const JsonValue& element : value.toArray()) {
            if (element.isString()) {
                texts.append(element.toString());
            } else {
                *partly = true;
            }
        }
        return texts;
    }
    return std::nullopt;
}

// The member as this version writes `value`, over the member as it was read when there is one:
// unchanged, it stays as it stood; changed, it keeps what else it held, and a list keeps its
// elements of other kinds after the texts.
JsonValue encodeMember(const PreferenceValue& value, const JsonValue* asRead)
{
    const QString kind = preferenceKindName(value);
    const JsonValue* readKind = asRead ? asRead->member(u"kind") : nullptr;
    const JsonValue* readValue = asRead ? asRead->member(u"value") : nullptr;
    JsonValue encoded = encodeValue(value);
    // A new key, or one now holding another kind, is written afresh; whatever else the old member
    // held is dropped.
    if (!readKind || !readValue || readKind->toString() != kind) {
        JsonValue entry = JsonValue::object();
        entry.insert(QStringLiteral("kind"), kind);
        entry.insert(QStringLiteral("value"), std::move(encoded));
        return entry;
    }
    bool partly = false;
    // Decoded again to see whether the value changed. A member that stands as 1.50 and still means
    // 1.5 goes back as 1.50.
    if (decodeValue(kind, *readValue, &partly) == value) {
        return *asRead;
    }
    if (readValue->isArray()) {
        // ["a", 7, "b"] reads as a and b; changed to a and c, it is written as ["a", "c", 7].
        for (const JsonValue& element : readValue->toArray()) {
            if (!element.isString()) {
                encoded.append(element);
            }
        }
    }
    JsonValue entry = *asRead;
    entry.insert(QStringLiteral("value"), std::move(encoded));
    return entry;
}

[[noreturn]] void failWith(const QString& what, const QString& path, int error)
{
    throw PreferencesStoreError(
        (what + QLatin1Char(' ') + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)))
            .toStdString());
}

// Creates the folder (and its missing parents); the folder itself is private to the user.
void ensureFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir()) {
        return;
    }
    // mkpath stops at the parent because it would give the last folder ordinary permissions; mkdir
    // makes that one with 0700. A folder that already exists keeps the permissions it has.
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QDir().mkpath(parent)) {
        // mkpath answers only with a bool and may leave errno at 0, which would read as success in
        // the message.
        failWith(QStringLiteral("Could not create the folder"), parent, errno ? errno : EACCES);
    }
    // EEXIST is no failure: another process may have made the folder since the check above.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        failWith(QStringLiteral("Could not create the folder"), folder, errno);
    }
}

void writeAll(int fd, const QByteArray& bytes, const QString& path)
{
    qsizetype written = 0;
    // write may take fewer bytes than it is offered, so the loop goes on from what was taken. An
    // interrupted call took none and is repeated.
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            failWith(QStringLiteral("Could not write"), path, errno);
        }
        written += count;
    }
}

// So that the rename itself survives a power loss.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or flushed is passed over in silence: the new file is already
    // in place.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QByteArray encodePreferences(const PreferencesContent& content)
{
    // Starts from the unreadable members, so a value set since under one of their keys replaces
    // the member.
    UnreadableMembers members = content.unreadable;
    for (auto it = content.values.begin(); it != content.values.end(); ++it) {
        const auto read = content.partlyRead.constFind(it.key());
        members.insert(it.key(),
            encodeMember(it.value(), read == content.partlyRead.constEnd() ? nullptr : &read.value()));
    }
    JsonValue root = JsonValue::object();
    for (auto it = members.begin(); it != members.end(); ++it) {
        root.insert(it.key(), it.value());
    }
    return root.toJsonText() + '\n';
}

namespace {

// `isObject` is written in any case and must not be null. When it comes out false the content is
// empty, and the caller decides what becomes of the file.
PreferencesContent decodeMembers(const QByteArray& text, bool* isObject, bool warn)
{
    const std::optional<JsonValue> root = JsonValue::parseKeepingNumberTexts(text);
    *isObject = root && root->isObject();
    PreferencesContent content;
    if (!*isObject) {
        return content;
    }
    for (const auto& [key, entry] : root->toObject()) {
        const JsonValue* kind = entry.member(u"kind");
        const JsonValue* value = entry.member(u"value");
        std::optional<PreferenceValue> decoded;
        bool partly = false;
        if (kind && value) {
            decoded = decodeValue(kind->toString(), *value, &partly);
        }
        if (!decoded) {
            if (warn) {
                kLog.warning(QStringLiteral("Preference ") + key
                    + QStringLiteral(" is of a kind this version cannot read; it is kept as it is"));
            }
            content.unreadable.insert(key, entry);
            continue;
        }
        // Two members are kind and value; a third is one this version does not know.
        if (partly || entry.toObject().size() > 2) {
            if (warn) {
                kLog.warning(QStringLiteral("Preference ") + key
                    + QStringLiteral(" holds more than this version can read; what it reads is used and "
                                     "the rest is kept as it is"));
            }
            content.partlyRead.insert(key, entry);
        } else if (encodeMember(*decoded, nullptr).toJsonText() != entry.toJsonText()) {
            // Written otherwise than this version writes its value (a number as 1.50 or 1e400, the
            // members in another order): kept as it stands while the value stays.
            content.partlyRead.insert(key, entry);
        }
        content.values.insert(key, *decoded);
    }
    return content;
}

} // namespace

PreferencesContent decodePreferences(const QByteArray& text, bool* isObject)
{
    return decodeMembers(text, isObject, true);
}

namespace {

// Answers nothing when the file is absent; throws when it exists but cannot be read.
std::optional<QByteArray> readWholeFile(const QString& path)
{
    QFile file(path);
    // Absent and unreadable must stay apart: taken for absent, an existing file would load as
    // empty and the next save would replace it.
    if (!file.exists()) {
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw PreferencesStoreError(
            (QStringLiteral("Could not read ") + path + QStringLiteral(": ") + file.errorString())
                .toStdString());
    }
    return file.readAll();
}

} // namespace

QString rescueCopyName(const QString& path)
{
    const QString stamped = path + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString name = stamped;
    for (int extra = 2; QFileInfo::exists(name); ++extra) {
        name = stamped + QLatin1Char('-') + QString::number(extra);
    }
    return name;
}

PreferencesContent loadPreferencesFile(const QString& path)
{
    const std::optional<QByteArray> text = readWholeFile(path);
    if (!text) {
        return {};
    }
    bool isObject = false;
    PreferencesContent content = decodePreferences(*text, &isObject);
    if (isObject) {
        return content;
    }
    // Earlier rescue copies stay: each damaged file may be the one worth recovering.
    const QString aside = rescueCopyName(path);
    // Throws when the damaged file cannot be moved, since a start with empty preferences would
    // overwrite it at the next save. QFile::rename does not replace an existing file.
    if (!QFile::rename(path, aside)) {
        throw PreferencesStoreError(
            (QStringLiteral("Could not set aside the unreadable file ") + path).toStdString());
    }
    kLog.warning(QStringLiteral("The preferences file was unreadable; it was kept as ") + aside
        + QStringLiteral(" and the preferences start empty"));
    return {};
}

PreferencesContent peekPreferencesFile(const QString& path)
{
    const std::optional<QByteArray> text = readWholeFile(path);
    if (!text) {
        return {};
    }
    bool isObject = false;
    // Looks only: no warnings, and a file that is no object stays where it is and gives empty
    // content.
    return decodeMembers(*text, &isObject, false);
}

void ensurePreferencesFolder(const QString& path)
{
    ensureFolder(QFileInfo(path).absolutePath());
}

void savePreferencesFile(const QString& path, const PreferencesContent& content)
{
    const QString folder = QFileInfo(path).absolutePath();
    ensureFolder(folder);
    // In the same folder because rename works only within one file system. mkstemp writes the
    // chosen name into this buffer, which the later calls then use.
    QByteArray temporary
        = QFile::encodeName(folder + QLatin1Char('/') + kTemporaryCopyPrefix + QStringLiteral("XXXXXX"));
    const int fd = ::mkstemp(temporary.data()); // created with mode 0600
    if (fd < 0) {
        failWith(QStringLiteral("Could not create a temporary file in"), folder, errno);
    }
    bool closed = false;
    try {
        writeAll(fd, encodePreferences(content), path);
        // Flushed before the rename; otherwise a power loss could leave the file's name on data
        // that never reached the disk.
        if (::fsync(fd) != 0) {
            failWith(QStringLiteral("Could not flush"), path, errno);
        }
        // Set before close, as a failed close may still have released the descriptor, and closing
        // it again could hit one opened elsewhere.
        closed = true;
        if (::close(fd) != 0) {
            failWith(QStringLiteral("Could not write"), path, errno);
        }
    } catch (...) {
        if (!closed) {
            ::close(fd);
        }
        ::unlink(temporary.constData());
        throw;
    }
    // Up to here the old file is untouched; a reader finds either it or the complete new one.
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        // Saved because unlink may change errno.
        const int error = errno;
        ::unlink(temporary.constData());
        failWith(QStringLiteral("Could not replace"), path, error);
    }
    syncFolder(folder);
}

void removeLeftoverTemporaryCopies(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // The six ? stand for mkstemp's characters, and Hidden is needed as the name starts with a
    // dot. A copy still being written would match too, so this must not run during a save.
    const QStringList names = QDir(folder).entryList({ kTemporaryCopyPrefix + QStringLiteral("??????") },
        QDir::Files | QDir::Hidden | QDir::CaseSensitive);
    for (const QString& name : names) {
        const QString copy = folder + QLatin1Char('/') + name;
        if (QFile::remove(copy)) {
            kLog.info(
                QStringLiteral("Removed a temporary copy of the preferences an earlier run left: ") + copy);
        } else {
            kLog.warning(
                QStringLiteral("Could not remove a temporary copy of the preferences an earlier run left: ")
                + copy);
        }
    }
}

} // namespace wendaro
