#pragma once

#include "core/providers/provider_container.h"
#include "core/records/device.h"
#include "core/records/favorite_device.h"
#include "core/records/pair_dto.h"

#include <optional>
#include <QCoro/QCoroTask>

namespace wendaro {

// The requesting side of the pairing handshake. Every outcome is told to the user here,
// through the root navigator while it is mounted; callers only get the stored device or
// nothing.
class PairingService {
public:
    explicit PairingService(ProviderContainer& container);

    // Asks the device's host user for access and stores the device with the host's pairId
    // once approved. With `confirm`, the user is asked first (when a navigator is mounted).
    QCoro::Task<std::optional<FavoriteDevice>> sendPairRequest(Device device, bool confirm = true);
    // The paired entry of the device when it has a pairId, else the result of a confirmed
    // pair request.
    QCoro::Task<std::optional<FavoriteDevice>> ensurePairedFavorite(Device device);

    // The entry a pair request proposes for the device, keeping what `existing`, the pairing
    // with its fingerprint if there is one, holds (id, alias, edited name, rights); no pairId.
    FavoriteDevice buildCandidate(const Device& device, const std::optional<FavoriteDevice>& existing) const;
    // This device's part of a pair request.
    PairDto pairRequest(const FavoriteDevice& candidate) const;

private:
    // `declined`: the host user refused (a 403 that is not a certificate fault).
    QCoro::Task<void> reportFailure(
        const Device& device, const QString& name, int status, bool unreachable, bool declined);
    // Probes the device again after a failed connection; false, and dropped from the
    // nearby list, when it no longer answers.
    QCoro::Task<bool> recheckDeviceAfterPairFailure(Device device);

    ProviderContainer& m_container;
};

inline const Provider<PairingService> pairingServiceProvider { "pairingServiceProvider",
    [](ProviderContainer& container) { return std::make_shared<PairingService>(container); } };

} // namespace wendaro
