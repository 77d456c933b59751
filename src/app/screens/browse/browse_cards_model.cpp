/*
 * Serves a list of computers to QML as cards, with a role for each thing a card shows. update()
 * takes a new list and matches old and new rows by key and by shown content. The busy mark is not
 * stored here: data() asks the callback given to the constructor, so the owner of that state must
 * call refreshBusy() when it changes. keyOf(), titleOf() and modelTextOf() serve both data() and
 * the comparison, which keeps the two in step.
 */
#include "screens/browse/browse_cards_model.h"

#include "screens/common/screen_format.h"
#include "screens/devices/device_type_icon.h"

namespace wendaro {

BrowseCardsModel::BrowseCardsModel(BusyTest isBusy, QObject* parent)
    : KeyedListModel(parent)
    , m_isBusy(std::move(isBusy))
{
}

QString BrowseCardsModel::keyOf(const BrowseEntry& entry)
{
    return entry.favorite.id == QLatin1String("this_device") ? entry.favorite.id : entry.favorite.fingerprint;
}

QString BrowseCardsModel::titleOf(const BrowseEntry& entry)
{
    const QString name = entry.favorite.editedAlias.value_or(entry.favorite.alias);
    return entry.paired ? name : name + QStringLiteral(" *");
}

QString BrowseCardsModel::modelTextOf(const BrowseEntry& entry)
{
    return entry.device.deviceModel.value_or(deviceTypeLabel(entry.device.deviceType));
}

int BrowseCardsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a card, and cards have no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant BrowseCardsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const BrowseEntry& entry = m_entries.at(index.row());
    switch (role) {
    case keyRole:
        return keyOf(entry);
    case Qt::DisplayRole:
    case titleRole:
        return titleOf(entry);
    case modelTextRole:
        return modelTextOf(entry);
    case addressRole:
        return entry.device.ip;
    case pairedRole:
        return entry.paired;
    case busyRole:
        return m_isBusy(keyOf(entry));
    case iconCodeRole:
        return deviceTypeIcon(entry.device.deviceType);
    case thisDeviceRole:
        return keyOf(entry) == QLatin1String("this_device");
    default:
        return {};
    }
}

QHash<int, QByteArray> BrowseCardsModel::roleNames() const
{
    return { { keyRole, "cardKey" }, { titleRole, "cardTitle" }, { modelTextRole, "modelText" },
        { addressRole, "address" }, { pairedRole, "paired" }, { busyRole, "busy" },
        { iconCodeRole, "deviceIcon" }, { thisDeviceRole, "thisDevice" } };
}

void BrowseCardsModel::update(QList<BrowseEntry> entries)
{
    const int before = count();
    // The comparison covers what the cards show apart from the busy mark. A pairing made under an
    // unchanged name is noticed through the title, which loses its " *".
    updateRows(m_entries, std::move(entries), keyOf, [](const BrowseEntry& a, const BrowseEntry& b) {
        return titleOf(a) == titleOf(b) && modelTextOf(a) == modelTextOf(b) && a.device.ip == b.device.ip
            && a.device.deviceType == b.device.deviceType;
    });
    // One computer replaced by another leaves the count as it was, so nothing is emitted for it
    // here.
    if (count() != before)
        Q_EMIT countChanged();
}

void BrowseCardsModel::refreshBusy()
{
    // An empty list has no last row: count() - 1 would be -1 and give an invalid index.
    if (!m_entries.isEmpty())
        Q_EMIT dataChanged(index(0), index(count() - 1), { busyRole });
}

} // namespace wendaro
