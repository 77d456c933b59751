#pragma once

#include "core/files/browse_session.h"
#include "core/providers/provider_container.h"
#include "core/records/device.h"
#include "core/records/favorite_device.h"

#include <functional>
#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

namespace wendaro {

// One computer's card in the Browse tab.
struct BrowseDeviceCard {
    FavoriteDevice favorite;
    Device device;
    bool paired = false;
};

// What opening a device needs of the Browse tab. The tab owns it; busyKeys holds the
// fingerprints of devices being opened, so a second tap waits for nothing.
struct BrowseTabContext {
    QSet<QString> busyKeys;
    std::function<bool()> isMounted = [] { return false; };
    // The busy keys changed.
    std::function<void()> changed = [] {};
    std::function<void(const QString& text)> showError = [](const QString&) {};
    // Pushes the file browser for the session and completes when it was closed.
    std::function<QCoro::Task<void>(BrowseSession session)> pushFileBrowser
        = [](BrowseSession) -> QCoro::Task<void> { co_return; };
};

// What tapping a computer's card does: pair with it when it is not paired, else open a
// browser on its shared roots and wait until that closes. Failures are shown in the tab.
QCoro::Task<void> openPairedDevice(
    ProviderContainer& container, std::shared_ptr<BrowseTabContext> tab, BrowseDeviceCard card);

} // namespace wendaro
