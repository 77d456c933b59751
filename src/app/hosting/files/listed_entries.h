#pragma once

#include "core/records/files_api/file_entry_dto.h"
#include "hosting/files/entry_status.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <vector>

namespace wendaro {

// The entries a listing found, each with its status: names of plain ASCII as the bytes the
// folder gave, in one shared buffer, and any other name as its text. A folder of thousands
// of entries costs a few allocations, not several per entry, and its answer is written from
// these without a FileEntryDto per entry.
class ListedEntries {
public:
    // Adds an entry; answers its index.
    qsizetype addAscii(QLatin1StringView name, const EntryStatus& status);
    qsizetype addText(QString name, const EntryStatus& status);
    void reserve(qsizetype count);

    qsizetype size() const { return qsizetype(m_entries.size()); }
    const EntryStatus& statusAt(qsizetype index) const { return m_entries[size_t(index)].status; }
    bool isFolder(qsizetype index) const { return statusAt(index).type == EntryType::directory; }
    bool isAscii(qsizetype index) const { return m_entries[size_t(index)].text < 0; }
    // The name of an entry added by addAscii.
    QLatin1StringView asciiNameAt(qsizetype index) const;
    // The name of an entry added by addText.
    const QString& textNameAt(qsizetype index) const;
    // The name of any entry as a text.
    QString nameAt(qsizetype index) const;

    // The chosen entries' indexes in the listing's order: folders first, then by lower-cased
    // name.
    std::vector<qsizetype> order(const std::vector<qsizetype>& chosen) const;
    // The entry as the files API describes it, inside the folder of that relative path.
    FileEntryDto dtoAt(qsizetype index, const QString& rootId, const QString& parentPath) const;

private:
    struct Entry {
        EntryStatus status;
        qsizetype offset = 0; // of an ASCII name in m_asciiNames
        qsizetype size = 0;
        qsizetype text = -1; // of any other name in m_textNames
    };

    QByteArray m_asciiNames;
    std::vector<QString> m_textNames;
    std::vector<Entry> m_entries;
};

} // namespace wendaro
