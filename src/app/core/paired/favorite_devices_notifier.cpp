/*
 * Keeps the paired list by turning each action into a whole new list. dispatch hands the queue a
 * step that runs the static apply on the list standing at that moment; a list it returns goes to
 * persistFavoriteDevices, while an empty answer ends the step without a write. Entries are matched
 * by fingerprint, except in the two moves, which go by id or by index, and in findById.
 */
#include "core/paired/favorite_devices_notifier.h"

#include "core/identity/certificate_fingerprint.h"
#include "core/paired/favorite_device_choices.h"
#include "core/paired/favorite_device_placement.h"
#include "core/paired/favorite_devices_storage.h"
#include "core/persistence/kept_until_restart.h"

#include <algorithm>
#include <tuple>

namespace wendaro {

namespace {

qsizetype indexOfFingerprint(const QList<FavoriteDevice>& devices, const QString& fingerprint)
{
    for (qsizetype i = 0; i < devices.size(); ++i) {
        if (sameFingerprint(devices[i].fingerprint, fingerprint)) {
            return i;
        }
    }
    return -1;
}

// The entry a pairing leaves, given the one that stands now (none when there is none).
FavoriteDevice pairedEntry(const PairFavoriteDeviceAction& pair, const std::optional<FavoriteDevice>& latest)
{
    // Merges three versions field by field: what the pairing saw, what stands now, and the
    // candidate. A field that changed since `seen` keeps its present value, otherwise the
    // candidate's stands. With alias "A" seen, "B" now and "C" in the candidate, the result is
    // "B"; had it still been "A", it would be "C". Without `seen`, the present fields are kept.
    FavoriteDevice entry = pair.candidate;
    if (latest) {
        const auto keepChanged = [&](const auto&... fields) {
            const auto keep = [&](auto member) {
                if (!pair.seen || !((*pair.seen).*member == (*latest).*member)) {
                    entry.*member = (*latest).*member;
                }
            };
            (keep(fields.member), ...);
        };
        std::apply(keepChanged, FavoriteDevice::fields());
        // Set after the merge, which could bring the old ids back: the entry carries the new
        // pairing's ids whatever stood before.
        entry.id = pair.candidate.id;
        entry.pairId = pair.candidate.pairId;
    }
    // Put on last, so a choice made in this pairing wins over the merge.
    return pair.choices ? withChoices(entry, *pair.choices) : entry;
}

} // namespace

// The write step holds a reference to the service, so the service must outlive this notifier.
FavoriteDevicesNotifier::FavoriteDevicesNotifier(PersistenceService& persistence)
    : Notifier<QList<FavoriteDevice>>(readFavoriteDevices(persistence))
    , m_persistence(persistence)
    , m_changes(
          *this,
          [&persistence](const QList<FavoriteDevice>&, const QList<FavoriteDevice>& next) {
              return persistFavoriteDevices(persistence, next);
          },
          keptUntilRestart)
{
}

std::optional<QList<FavoriteDevice>> FavoriteDevicesNotifier::apply(
    const QList<FavoriteDevice>& current, const FavoriteDeviceAction& action)
{
    QList<FavoriteDevice> next = current;
    if (const auto* save = std::get_if<SaveFavoriteDeviceAction>(&action)) {
        const qsizetype index = indexOfFingerprint(next, save->device.fingerprint);
        if (index < 0) {
            next.append(save->device);
        } else {
            // The old entry goes entirely, but its place in the order stays.
            next[index] = save->device;
        }
    } else if (const auto* update = std::get_if<UpdateFavoriteAddressAction>(&action)) {
        const qsizetype index = indexOfFingerprint(next, update->fingerprint);
        if (index < 0) {
            return std::nullopt;
        }
        const FavoriteDevice& entry = next[index];
        // A device met again with the same name and address costs no write.
        if (entry.alias == update->alias && entry.ip == update->ip && entry.port == update->port) {
            return std::nullopt;
        }
        next[index] = entry.with(&FavoriteDevice::alias, update->alias)
                          .with(&FavoriteDevice::ip, update->ip)
                          .with(&FavoriteDevice::port, update->port);
    } else if (const auto* remove = std::get_if<RemoveFavoriteDeviceAction>(&action)) {
        next.removeIf([&](const FavoriteDevice& device) {
            return sameFingerprint(device.fingerprint, remove->fingerprint);
        });
    } else if (const auto* edit = std::get_if<EditFavoriteDeviceAction>(&action)) {
        const qsizetype index = indexOfFingerprint(next, edit->fingerprint);
        if (index < 0) {
            return std::nullopt;
        }
        next[index] = withChoices(next[index], edit->choices);
    } else if (const auto* pair = std::get_if<PairFavoriteDeviceAction>(&action)) {
        const qsizetype index = indexOfFingerprint(next, pair->candidate.fingerprint);
        if (index < 0) {
            next.append(pairedEntry(*pair, std::nullopt));
        } else {
            next[index] = pairedEntry(*pair, next[index]);
        }
    } else if (const auto* moveNextTo = std::get_if<MoveFavoriteDeviceNextToAction>(&action)) {
        // An empty answer from the placement passes on as no write.
        return placedNextTo(current, *moveNextTo);
    } else if (const auto* move = std::get_if<MoveFavoriteDeviceAction>(&action)) {
        const qsizetype size = next.size();
        // Indexes outside the list leave the order as it is.
        if (move->fromIndex >= 0 && move->fromIndex < size && move->toIndex >= 0 && move->toIndex < size) {
            next.move(move->fromIndex, move->toIndex);
        }
    }
    return next;
}

QCoro::Task<void> FavoriteDevicesNotifier::dispatch(FavoriteDeviceAction action)
{
    // The action is moved into the closure because the step may run later, after earlier ones have
    // been written.
    return m_changes.apply(
        [action = std::move(action)](const QList<FavoriteDevice>& latest) { return apply(latest, action); });
}

std::optional<FavoriteDevice> FavoriteDevicesNotifier::findByFingerprint(const QString& fingerprint) const
{
    const qsizetype index = indexOfFingerprint(state(), fingerprint);
    return index < 0 ? std::nullopt : std::optional(state()[index]);
}

std::optional<FavoriteDevice> FavoriteDevicesNotifier::findById(const QString& id) const
{
    for (const FavoriteDevice& device : state()) {
        if (device.id == id) {
            return device;
        }
    }
    return std::nullopt;
}

} // namespace wendaro
