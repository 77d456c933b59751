/*
 * Translates between the history list and the texts stored under kHistoryKey. Reading decodes each
 * text and leaves out what it cannot understand; writing matches the new entries with the texts
 * stored now, so that data this version does not know survives. storedForm hands the decoding,
 * writing and identifying steps to storedRecordTexts. A write reads the store first and replaces
 * the whole list afterwards, so writes must follow one another, as the notifier's queue makes them
 * do.
 */
#include "transfers/history/recent_files_storage.h"

#include "core/json/json_value.h"
#include "core/records/stored_record_texts.h"

#include <exception>
#include <QStringList>

namespace wendaro {
namespace {

constexpr qint64 kStoredVersion = 1;

// The value to decode as an entry: the wrapper's inner object, else the element itself.
const JsonValue& entryValueOf(const JsonValue& element)
{
    // All conditions must hold before the inner object is used. A wrapper with version 2 is
    // returned whole and is then decoded as if it were a bare entry. The result refers into the
    // element, which must outlive it.
    const JsonValue* version = element.member(u"version");
    const JsonValue* entry = element.member(u"entry");
    if (version && version->isNumber() && version->toDouble() == double(kStoredVersion) && entry
        && entry->isObject()) {
        return *entry;
    }
    return element;
}

// The entry a stored element holds, with the object its fields were read from.
std::optional<std::pair<RecentFileEntry, JsonValue>> decodedElement(const QString& text)
{
    const std::optional<JsonValue> element = JsonValue::parseKeepingNumberTexts(text.toUtf8());
    if (!element) {
        return std::nullopt;
    }
    try {
        const JsonValue& entry = entryValueOf(*element);
        // The pair copies the inner object, because the parsed element ends with this function.
        return std::pair(fromMap<RecentFileEntry>(entry), entry);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString wrapped(const JsonValue& entry)
{
    JsonValue wrapper = JsonValue::object();
    wrapper.insert(QStringLiteral("version"), kStoredVersion);
    wrapper.insert(QStringLiteral("entry"), entry);
    return QString::fromUtf8(wrapper.toJsonText());
}

const StoredRecordForm<RecentFileEntry>& storedForm()
{
    // Built once and shared by later calls. The third function receives the inner object from
    // decodedElement, not the stored text's outer one, so it has to put the wrapper back. The id
    // in the last one identifies an entry.
    static const StoredRecordForm<RecentFileEntry> form {
        decodedElement,
        serializeRecentEntry,
        [](const QString&, const JsonValue& entry) { return wrapped(entry); },
        [](const RecentFileEntry& entry) { return entry.id; },
    };
    return form;
}

} // namespace

QList<RecentFileEntry> readHistory(const PersistenceService& persistence)
{
    const QStringList texts = persistence.readStoredTexts(kHistoryKey);
    QList<RecentFileEntry> entries;
    entries.reserve(texts.size());
    for (const QString& text : texts) {
        // An entry of another version or a damaged one is left out of the list, and kept in
        // the store (writeHistory).
        if (std::optional<std::pair<RecentFileEntry, JsonValue>> element = decodedElement(text)) {
            entries.append(std::move(element->first));
        }
    }
    return entries;
}

QCoro::Task<void> writeHistory(
    PersistenceService& persistence, QList<RecentFileEntry> entries, StoredElements unreadable)
{
    StoredRecordTexts stored
        = storedRecordTexts(entries, persistence.readStoredTexts(kHistoryKey, false), storedForm());
    // Unreadable texts go behind the entries, whatever their place was. With 2 entries and 1
    // unreadable text, 3 texts are stored and the next read again yields 2 entries. Clearing with
    // StoredElements::dropped and no entries stores an empty list.
    if (unreadable == StoredElements::kept) {
        stored.texts.append(stored.unreadable);
    }
    const QString key = QString::fromLatin1(kHistoryKey);
    co_await persistence.store().writeStringList(key, stored.texts);
}

QString serializeRecentEntry(const RecentFileEntry& entry)
{
    return wrapped(toMap(entry));
}

} // namespace wendaro
