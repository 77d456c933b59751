#pragma once

#include "screens/browser/browser_location.h"

#include <functional>
#include <optional>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace wendaro {

// A file browser's way down: the roots level at the bottom, the level shown on top, each
// with what it last listed and where its list was scrolled to.
class BrowserNavigation {
public:
    explicit BrowserNavigation(BrowserLocation rootsLevel) { m_levels.append(std::move(rootsLevel)); }

    const QList<BrowserLocation>& levels() const { return m_levels; }
    int depth() const { return int(m_levels.size()); }
    const BrowserLocation& current() const { return m_levels.last(); }
    const BrowserLocation& roots() const { return m_levels.first(); }
    QStringList titles() const;
    // A level below the one shown: the breadcrumb can go back to it.
    bool canReturnTo(int index) const { return index >= 0 && index < depth() - 1; }

    void push(BrowserLocation level) { m_levels.append(std::move(level)); }
    void replace(int index, BrowserLocation level) { m_levels[index] = std::move(level); }
    // The shown level keeps where its list is, for a return to it.
    void keepScrollOffset(double offset) { m_levels.last() = m_levels.last().withScrollOffset(offset); }
    // Leaves every level above the one at `index`.
    void returnTo(int index);

    // What an action changed in a folder, on every level that lists it. Each answers whether
    // a level changed.
    bool replaceEntryAt(const std::optional<QString>& rootId, const QString& relativePath, const QString& key,
        const FileEntryDto& entry);
    bool appendEntryAt(
        const std::optional<QString>& rootId, const QString& relativePath, const FileEntryDto& entry);
    bool removeEntriesAt(
        const std::optional<QString>& rootId, const QString& relativePath, const QSet<QString>& keys);

private:
    bool editLevelsAt(const std::optional<QString>& rootId, const QString& relativePath,
        const std::function<void(QList<FileEntryDto>&)>& edit);

    QList<BrowserLocation> m_levels;
};

} // namespace wendaro
