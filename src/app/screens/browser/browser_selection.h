#pragma once

#include "core/records/files_api/file_entry_dto.h"

#include <optional>
#include <QList>
#include <QSet>
#include <QString>

namespace wendaro {

// Which entries of the level shown are selected, whether selection mode is on, and the
// anchor a range is taken from. Keys of entries the filter hides stay selected but are
// not among the selected entries. `visible` is always the visible list in its order.
class BrowserSelection {
public:
    bool active() const { return m_active; }
    const QSet<QString>& keys() const { return m_keys; }
    bool contains(const QString& key) const { return m_keys.contains(key); }
    const std::optional<QString>& anchor() const { return m_anchor; }
    void setAnchor(const std::optional<QString>& key) { m_anchor = key; }
    // Nothing selected, no anchor, selection mode off.
    bool isEmpty() const { return !m_active && m_keys.isEmpty() && !m_anchor; }
    QList<FileEntryDto> selectedAmong(const QList<FileEntryDto>& visible) const;

    void clear();
    // Selection mode with the one entry, or with none for an empty key.
    void begin(const QString& key);
    // Answers false when it took the last one away; the caller then ends selection mode.
    bool toggle(const QString& key, const QList<FileEntryDto>& visible);
    // Every visible entry; the anchor, if there was none, goes to `focused` or the first.
    void selectAll(const QList<FileEntryDto>& visible, const std::optional<QString>& focused);
    // Answers false when nothing would be left selected (the caller ends selection mode).
    bool invert(const QList<FileEntryDto>& visible);
    // The entries from the anchor to `target` (an index of `visible`); the anchor, if there
    // is none or it is not visible, is `fallbackAnchor` and then the target itself.
    void selectRange(
        const QList<FileEntryDto>& visible, int target, const std::optional<QString>& fallbackAnchor);

private:
    QSet<QString> m_keys;
    bool m_active = false;
    std::optional<QString> m_anchor;
};

} // namespace wendaro
