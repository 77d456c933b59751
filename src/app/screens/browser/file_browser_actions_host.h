#pragma once

#include "core/files/entry_key.h"
#include "core/records/files_api/file_entry_dto.h"
#include "core/records/files_api/file_root_dto.h"

#include <optional>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

namespace wendaro {

// Where the browser stands: no root id at the roots level.
struct BrowserPlace {
    std::optional<QString> rootId;
    QString relativePath;

    bool isInsideRoot() const { return rootId.has_value(); }
    bool operator==(const BrowserPlace&) const = default;
};

// What the entry actions need of the browser page that owns them: its current level, its
// session flags, its selection and the few changes an action makes to the listing shown.
class FileBrowserActionsHost {
public:
    virtual ~FileBrowserActionsHost() = default;

    // Whether the page is still shown; results of a page that went away are dropped.
    virtual bool isMounted() const = 0;
    virtual bool isClosing() const = 0;
    virtual BrowserPlace currentPlace() const = 0;
    virtual QList<FileRootDto> roots() const = 0;
    virtual bool canWrite() const = 0;
    // The host refused a change because this device may not write there (its rights were
    // taken after the session was opened): the page offers no write action from now on.
    virtual void writeRefused() = 0;
    virtual bool deletesUseTrash() const = 0;
    virtual bool openFilesWithSingleClick() const = 0;

    virtual bool selectionMode() const = 0;
    virtual void toggleSelection(const FileEntryDto& entry) = 0;
    // The selected entries that the filter leaves visible, in the order shown.
    virtual QList<FileEntryDto> selectedVisibleEntries() const = 0;
    // An entry shown at the current level, by its key.
    virtual std::optional<FileEntryDto> findShownEntry(const QString& key) const = 0;

    // The key of the folder being opened, while one is.
    virtual std::optional<QString> openingEntryKey() const = 0;
    virtual void enterFolder(
        const FileRootDto& root, const QString& relativePath, const QString& title, const QString& key)
        = 0;
    virtual QCoro::Task<void> loadDirectory() = 0;

    // Changes an action made to the folder at `place`, applied to every level that shows
    // it, not only the one on top: a level the user went down from shows them on the way
    // back, whether or not a listing followed.
    virtual void replaceEntry(const BrowserPlace& place, const QString& key, const FileEntryDto& entry) = 0;
    // An entry of the same key already listed is replaced instead.
    virtual void appendEntry(const BrowserPlace& place, const FileEntryDto& entry) = 0;
    // Also takes the keys out of the selection (an empty selection ends selection mode).
    virtual void removeEntries(const BrowserPlace& place, const QSet<QString>& keys) = 0;
    // Scrolls the entry into view once it is drawn.
    virtual void revealEntry(const QString& key, bool showBars) = 0;
};

} // namespace wendaro
