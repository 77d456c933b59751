#include "transfers/history/recent_files_storage.h"

#include "core/json/json_value.h"
#include "core/logging/logger.h"

#include <exception>
#include <QStringList>

namespace wendaro {
namespace {

constexpr qint64 kStoredVersion = 1;

// The value to decode as an entry: the wrapper's inner object, else the element itself.
const JsonValue& entryValueOf(const JsonValue& element)
{
    const JsonValue* version = element.member(u"version");
    const JsonValue* entry = element.member(u"entry");
    if (version && version->isNumber() && version->toDouble() == double(kStoredVersion) && entry
        && entry->isObject()) {
        return *entry;
    }
    return element;
}

} // namespace

QList<RecentFileEntry> readHistory(const PersistenceService& persistence)
{
    const QString key = QString::fromLatin1(kHistoryKey);
    QStringList texts;
    try {
        texts = persistence.store().readStringList(key).value_or(QStringList {});
    } catch (const PreferenceTypeError& error) {
        // As for every other preference, a stray value must not stop the application.
        Logger(QStringLiteral("Preferences"))
            .warning(QStringLiteral("Using the default of preference ") + key,
                QString::fromStdString(error.what()));
        return {};
    }
    QList<RecentFileEntry> entries;
    entries.reserve(texts.size());
    for (const QString& text : texts) {
        const std::optional<JsonValue> element = JsonValue::parse(text.toUtf8());
        if (!element) {
            continue;
        }
        try {
            entries.append(fromMap<RecentFileEntry>(entryValueOf(*element)));
        } catch (const std::exception&) {
            // An entry of another version or a damaged one is left out without a trace.
        }
    }
    return entries;
}

QCoro::Task<void> writeHistory(PersistenceService& persistence, QList<RecentFileEntry> entries)
{
    QStringList texts;
    texts.reserve(entries.size());
    for (const RecentFileEntry& entry : entries) {
        texts.append(serializeRecentEntry(entry));
    }
    const QString key = QString::fromLatin1(kHistoryKey);
    co_await persistence.store().writeStringList(key, texts);
}

QString serializeRecentEntry(const RecentFileEntry& entry)
{
    JsonValue wrapper = JsonValue::object();
    wrapper.insert(QStringLiteral("version"), kStoredVersion);
    wrapper.insert(QStringLiteral("entry"), toMap(entry));
    return QString::fromUtf8(wrapper.toJsonText());
}

} // namespace wendaro
