/*
 * Stores a listing's entries as small records that point to their names, and sorts and converts
 * them by index. Entries are only ever appended, so an index stays valid, but a view from
 * asciiNameAt or a reference from textNameAt may dangle after the next add.
 */
#include "hosting/files/listed_entries.h"

#include "hosting/files/host_entry_dto.h"
#include "hosting/files/listing_order.h"

namespace wendaro {

qsizetype ListedEntries::addAscii(QLatin1StringView name, const EntryStatus& status)
{
    // The offset must be taken before the append: "a.txt" then "b" gives offsets 0 and 5.
    Entry entry { status, m_asciiNames.size(), name.size() };
    m_asciiNames.append(name.data(), name.size());
    m_entries.push_back(entry);
    return size() - 1;
}

qsizetype ListedEntries::addText(QString name, const EntryStatus& status)
{
    // A text index of 0 or more is what marks the entry as not ASCII.
    Entry entry { status, 0, 0, qsizetype(m_textNames.size()) };
    m_textNames.push_back(std::move(name));
    m_entries.push_back(entry);
    return size() - 1;
}

void ListedEntries::reserve(qsizetype count)
{
    m_entries.reserve(size_t(count));
    // About what a short name takes.
    m_asciiNames.reserve(count * 16);
}

QLatin1StringView ListedEntries::asciiNameAt(qsizetype index) const
{
    const Entry& entry = m_entries[size_t(index)];
    return QLatin1StringView(m_asciiNames.constData() + entry.offset, entry.size);
}

const QString& ListedEntries::textNameAt(qsizetype index) const
{
    // Only for entries where isAscii is false; the others hold -1 here.
    return m_textNames[size_t(m_entries[size_t(index)].text)];
}

QString ListedEntries::nameAt(qsizetype index) const
{
    return isAscii(index) ? QString(asciiNameAt(index)) : textNameAt(index);
}

std::vector<qsizetype> ListedEntries::order(const std::vector<qsizetype>& chosen) const
{
    std::vector<ListingSortKey> keys;
    keys.reserve(chosen.size());
    for (const qsizetype index : chosen) {
        ListingSortKey key;
        key.folder = isFolder(index);
        key.ascii = isAscii(index);
        if (key.ascii) {
            // The key only views the shared buffer, so an ASCII name costs no copy.
            key.asciiName = asciiNameAt(index);
        } else {
            key.lowered = textNameAt(index).toLower();
        }
        keys.push_back(std::move(key));
    }
    std::vector<qsizetype> order = listingOrder(keys);
    for (qsizetype& place : order) {
        // The sort answers places within the keys: with chosen 4, 7, 9, places 2, 0, 1 become 9,
        // 4, 7.
        place = chosen[size_t(place)];
    }
    return order;
}

FileEntryDto ListedEntries::dtoAt(qsizetype index, const QString& rootId, const QString& parentPath) const
{
    return fileEntryDtoFromStatus(rootId, parentPath, nameAt(index), statusAt(index));
}

} // namespace wendaro
