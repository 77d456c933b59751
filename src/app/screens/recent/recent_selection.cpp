/*
 * Holds the picked ids and the flag for selection mode, and answers to its caller whether the flag
 * flipped. The flag is written only in setActive().
 */
#include "screens/recent/recent_selection.h"

namespace wendaro {

bool RecentSelection::setActive(bool active)
{
    const bool changed = active != m_active;
    m_active = active;
    return changed;
}

bool RecentSelection::enter(const QString& id)
{
    m_ids.clear();
    if (!id.isEmpty())
        m_ids.insert(id);
    return setActive(true);
}

bool RecentSelection::toggle(const QString& id)
{
    // remove() tells whether the id was there, so one call both tests and unpicks. Unpicking the
    // last id ends the mode.
    if (!m_ids.remove(id)) {
        m_ids.insert(id);
        return false;
    }
    return m_ids.isEmpty() && exit();
}

bool RecentSelection::exit()
{
    if (!m_active && m_ids.isEmpty())
        return false;
    m_ids.clear();
    return setActive(false);
}

void RecentSelection::selectAll(const QStringList& visible)
{
    m_ids = QSet<QString>(visible.begin(), visible.end());
}

bool RecentSelection::invert(const QStringList& visible)
{
    // With A, B and C visible and B picked, A and C remain.
    QSet<QString> inverted;
    for (const QString& id : visible) {
        if (!m_ids.contains(id))
            inverted.insert(id);
    }
    m_ids = inverted;
    return m_ids.isEmpty() && setActive(false);
}

} // namespace wendaro
