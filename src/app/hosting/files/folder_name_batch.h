#pragma once

#include "hosting/files/entry_status.h"
#include "hosting/files/folder_enumerator.h"

#include <memory>
#include <optional>
#include <QByteArray>
#include <QElapsedTimer>
#include <vector>

namespace wendaro {

class AbandonableFileWork;
class HostFolder;

// Names read from a folder in one go, and the status of those marked, read relative to the
// folder's descriptor without following links. The names share one buffer and the statuses
// one array, so that a folder of thousands of entries costs a few allocations, not several
// per entry; the status reads of a large batch are spread over the file-work pool.
class FolderNameBatch {
public:
    struct Name {
        qsizetype offset = 0; // into the buffer, ending with a NUL
        unsigned char type = 0; // as the folder reported it, DT_UNKNOWN when it did not say
        bool wanted = false; // its status is to be read
        qsizetype otherBytes = -1; // the bytes to read it by instead, when they differ
        std::optional<EntryStatus> status; // nothing when not wanted, gone or unreadable
    };

    // Appends up to `count` names; false once the folder ended. `lastNameMs` is set to
    // `clock` at each name the folder gives. Throws FileSystemError when reading fails.
    bool read(FolderEnumerator& enumerator, qsizetype count, const QElapsedTimer& clock, qint64& lastNameMs);

    // Marks a name whose status is to be read: by the bytes the folder gave, or by `bytes`.
    void want(qsizetype index, std::optional<QByteArray> bytes = std::nullopt);
    // Reads every marked status that is not read yet; on several file workers at once for a
    // large batch.
    // The helpers that have not started once `work` is given up do nothing.
    void readStatuses(const HostFolder& folder, const std::shared_ptr<AbandonableFileWork>& work = {});

    const char* nameAt(qsizetype index) const { return m_bytes.constData() + at(index).offset; }
    const Name& at(qsizetype index) const { return m_names[size_t(m_first + index)]; }
    qsizetype size() const { return qsizetype(m_names.size()) - m_first; }
    // Forgets the first `count` names, keeping the rest for a later turn.
    void dropFront(qsizetype count);

private:
    void readStatusRange(int folderFd, qsizetype begin, qsizetype end);

    QByteArray m_bytes;
    std::vector<Name> m_names;
    qsizetype m_first = 0;
    qsizetype m_statusesRead = 0; // names before this index (in m_names) have been read
    std::vector<QByteArray> m_otherBytes;
};

} // namespace wendaro
