#pragma once

#include <QList>
#include <QtGlobal>

namespace wendaro {

// A finished drag reports where the item was dropped counting the item itself still in its
// old place; the list wants the index it ends up at once it has been taken out.
constexpr qsizetype correctedReorderTarget(qsizetype from, qsizetype to)
{
    return from < to ? to - 1 : to;
}

// Moves the item at `from` so that it stands at `to` (already corrected); indexes outside
// the list leave it as it is.
template <class T> void moveListItem(QList<T>& items, qsizetype from, qsizetype to)
{
    if (from < 0 || from >= items.size() || to < 0 || to >= items.size())
        return;
    T moved = items.takeAt(from);
    items.insert(to, std::move(moved));
}

} // namespace wendaro
