#pragma once

#include "screens/browse/browse_entries.h"
#include "screens/common/keyed_list_model.h"

#include <functional>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// The computers' cards of one section of the Browse tab.
class BrowseCardsModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the Browse tab")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        keyRole = Qt::UserRole + 1,
        titleRole,
        modelTextRole,
        addressRole,
        pairedRole,
        busyRole,
        iconCodeRole,
        thisDeviceRole,
    };
    // Whether the card of that key is being opened.
    using BusyTest = std::function<bool(const QString& key)>;

    explicit BrowseCardsModel(BusyTest isBusy, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_entries.size()); }
    const QList<BrowseEntry>& entries() const { return m_entries; }
    // The card's key: its fingerprint, "this_device" for this computer.
    static QString keyOf(const BrowseEntry& entry);
    // The title: the shown name, and " *" after the name of a computer not paired.
    static QString titleOf(const BrowseEntry& entry);
    // Under the title: the model the computer names, else the label of its kind.
    static QString modelTextOf(const BrowseEntry& entry);

    // Brings the cards to `entries` card by card: a computer coming or going costs one card.
    void update(QList<BrowseEntry> entries);
    // The busy marks changed.
    void refreshBusy();

Q_SIGNALS:
    void countChanged();

private:
    BusyTest m_isBusy;
    QList<BrowseEntry> m_entries;
};

} // namespace wendaro
