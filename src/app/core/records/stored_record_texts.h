#pragma once

#include "core/records/record.h"

#include <functional>
#include <optional>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <utility>

namespace wendaro {

// How the records of a stored list are read from and written to its texts, one JSON text each.
template <RecordType R> struct StoredRecordForm {
    // The record a stored text holds, with the object its fields were read from; none when
    // this version cannot read the text.
    std::function<std::optional<std::pair<R, JsonValue>>(const QString& text)> read;
    // The text this version writes for a record.
    std::function<QString(const R& record)> write;
    // The text for `object`, a record's object form written over the one read from `text`.
    std::function<QString(const QString& text, const JsonValue& object)> writeOver;
    // What tells the stored records apart.
    std::function<QString(const R& record)> key;
};

struct StoredRecordTexts {
    QStringList texts; // one per record, in the list's order
    QStringList unreadable; // the stored texts this version cannot read, in their order
};

// The texts that store `records` where `stored` is what the list holds now. A record read from
// a stored text that holds more than this version writes (a newer version's members or enum
// names) is written as that very text while it is unchanged, and once changed, over it
// (toMapOver), so that what this version does not know stays. The stored texts it cannot read
// at all are answered apart, for the list's owner to keep.
template <RecordType R>
StoredRecordTexts storedRecordTexts(
    const QList<R>& records, const QStringList& stored, const StoredRecordForm<R>& form)
{
    StoredRecordTexts result;
    result.texts.reserve(records.size());
    for (const R& record : records) {
        result.texts.append(form.write(record));
    }
    // A stored text that this version writes as it stands holds nothing to lose: only the
    // others are read again, so that a long list costs a decode per changed record, not per record.
    const QSet<QString> written(result.texts.cbegin(), result.texts.cend());
    struct AsRead {
        QString text;
        R record;
        JsonValue object;
    };
    QHash<QString, AsRead> holdingMore;
    for (const QString& text : stored) {
        if (written.contains(text)) {
            continue;
        }
        std::optional<std::pair<R, JsonValue>> read = form.read(text);
        if (!read) {
            result.unreadable.append(text);
            continue;
        }
        const QString key = form.key(read->first);
        if (form.write(read->first) != text && !holdingMore.contains(key)) {
            holdingMore.insert(key, AsRead { text, std::move(read->first), std::move(read->second) });
        }
    }
    for (qsizetype index = 0; index < records.size() && !holdingMore.isEmpty(); ++index) {
        const auto found = holdingMore.constFind(form.key(records[index]));
        if (found == holdingMore.constEnd()) {
            continue;
        }
        result.texts[index] = records[index] == found->record
            ? found->text
            : form.writeOver(found->text, toMapOver(records[index], found->record, found->object));
    }
    return result;
}

} // namespace wendaro
