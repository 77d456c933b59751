#pragma once

#include "core/records/files_api/file_entry_dto.h"

#include <optional>
#include <QList>
#include <QString>

namespace wendaro {

// One level of a file browser's way down: the roots themselves (no root id), the top of a
// root (an empty path) or a folder below it. Its entries stay absent until it was listed.
struct BrowserLocation {
    std::optional<QString> rootId;
    QString relativePath;
    QString title;
    double scrollOffset = 0;
    std::optional<QList<FileEntryDto>> entries;
    bool truncated = false;
    // Grows with every change of entries, so that what was computed from them knows when
    // to compute again without comparing the lists.
    int entriesGeneration = 0;

    bool isRootsLevel() const { return !rootId.has_value(); }

    BrowserLocation withEntries(QList<FileEntryDto> newEntries, bool newTruncated) const
    {
        BrowserLocation copy = *this;
        copy.entries = std::move(newEntries);
        copy.truncated = newTruncated;
        copy.entriesGeneration = nextGeneration();
        return copy;
    }

    BrowserLocation withScrollOffset(double offset) const
    {
        BrowserLocation copy = *this;
        copy.scrollOffset = offset;
        return copy;
    }

    // Every level ever built takes a number of its own, so that two levels never share one.
    static int nextGeneration()
    {
        static int generation = 0;
        return ++generation;
    }
};

} // namespace wendaro
