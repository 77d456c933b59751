#pragma once

#include "core/async/state_change_queue.h"
#include "core/paired/favorite_device_actions.h"
#include "core/persistence/persistence_service.h"
#include "core/providers/notifier.h"
#include "core/providers/provider_container.h"
#include "core/records/favorite_device.h"

#include <optional>
#include <QCoro/QCoroTask>
#include <QList>

namespace wendaro {

// The paired devices in the user's order, at most one per fingerprint. Actions run one after
// another, each on the list the previous one left (an action dispatched while another is
// being written waits for it); each stores the whole new list first and installs it only when
// the write succeeded, so a failed write leaves the list as it was and reaches the dispatcher.
// After a reset of the preferences the list is kept in memory for the rest of the run.
class FavoriteDevicesNotifier : public Notifier<QList<FavoriteDevice>> {
public:
    explicit FavoriteDevicesNotifier(PersistenceService& persistence);

    // Completes once the action's list is stored and installed (at once when it changes nothing).
    QCoro::Task<void> dispatch(FavoriteDeviceAction action);

    // Lookups compare fingerprints without regard to case.
    std::optional<FavoriteDevice> findByFingerprint(const QString& fingerprint) const;
    std::optional<FavoriteDevice> findById(const QString& id) const;

private:
    // The list the action makes of `current`, or nothing when it changes nothing and must
    // not write.
    static std::optional<QList<FavoriteDevice>> apply(
        const QList<FavoriteDevice>& current, const FavoriteDeviceAction& action);

    PersistenceService& m_persistence;
    StateChangeQueue<QList<FavoriteDevice>> m_changes;
};

inline const Provider<FavoriteDevicesNotifier> favoriteDevicesProvider { "favoriteDevicesProvider",
    [](ProviderContainer& container) {
        return std::make_shared<FavoriteDevicesNotifier>(container.read(persistenceProvider));
    } };

} // namespace wendaro
