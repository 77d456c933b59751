#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace wendaro {

// The selection mode of the Recent tab over the ids of the visible entries. Each operation
// answers whether the mode changed, so the tab can tell the home shell.
class RecentSelection {
public:
    bool active() const { return m_active; }
    const QSet<QString>& ids() const { return m_ids; }
    bool contains(const QString& id) const { return m_ids.contains(id); }

    // With an id, that entry is the first one selected.
    bool enter(const QString& id = {});
    bool toggle(const QString& id);
    void add(const QString& id) { m_ids.insert(id); }
    bool exit();
    void selectAll(const QStringList& visible);
    bool invert(const QStringList& visible);

private:
    bool setActive(bool active);

    bool m_active = false;
    QSet<QString> m_ids;
};

} // namespace wendaro
