#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>

namespace wendaro {

// A list model whose rows are brought to a new list in place rather than reset: the rows
// that stay keep their delegates (and a menu open on one), only rows that came, went or
// moved are told, and a row whose shown content changed is repainted. A view then does work
// for what changed, not for every row: a Repeater recreates all its items on a reset.
class KeyedListModel : public QAbstractListModel {
protected:
    using QAbstractListModel::QAbstractListModel;

    // `keyOf` names a row uniquely; `sameShown` tells whether two rows of one key read alike.
    template <class Row, class KeyOf, class SameShown>
    void updateRows(QList<Row>& rows, QList<Row> next, KeyOf keyOf, SameShown sameShown)
    {
        QSet<QString> wanted;
        for (const Row& row : next)
            wanted.insert(keyOf(row));
        for (int at = int(rows.size()) - 1; at >= 0; --at) {
            if (!wanted.contains(keyOf(rows.at(at)))) {
                beginRemoveRows({}, at, at);
                rows.removeAt(at);
                endRemoveRows();
            }
        }
        // Every row before `at` is in place; the rest of the old rows follow in their old order.
        for (int at = 0; at < next.size(); ++at) {
            Row& incoming = next[at];
            const QString key = keyOf(incoming);
            int found = -1;
            for (int old = at; old < rows.size(); ++old) {
                if (keyOf(rows.at(old)) == key) {
                    found = old;
                    break;
                }
            }
            if (found < 0) {
                beginInsertRows({}, at, at);
                rows.insert(at, std::move(incoming));
                endInsertRows();
                continue;
            }
            if (found != at) {
                beginMoveRows({}, found, found, {}, at);
                rows.move(found, at);
                endMoveRows();
            }
            const bool repaint = !sameShown(rows.at(at), incoming);
            rows[at] = std::move(incoming);
            if (repaint)
                Q_EMIT dataChanged(index(at), index(at));
        }
    }
};

} // namespace wendaro
