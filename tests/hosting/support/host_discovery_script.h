#pragma once

// The host side's nearby list, window and pair request page as a test plays them: each step
// is a member the test may replace. By default the device is discoverable, lists no nearby
// device, its probes find nothing, and there is no window to raise and no page to show (a
// pair request then waits for answerPairRequest or its time limit).

#include "core/providers/provider_container.h"
#include "hosting/routes/host_nearby_devices.h"
#include "hosting/routes/host_pair_request_page.h"
#include "hosting/routes/host_window.h"

#include <functional>
#include <memory>

namespace wendaro::testing {

struct HostDiscoveryScript {
    std::function<bool()> isDiscoverable = [] { return true; };
    std::function<std::optional<Device>(const QString& ip)> nearbyDeviceAt
        = [](const QString&) { return std::optional<Device>(); };
    std::function<QCoro::Task<std::optional<Device>>(
        QString ip, int port, std::optional<QString> fingerprint)>
        requestDevice = [](QString, int, std::optional<QString>) -> QCoro::Task<std::optional<Device>> {
        co_return std::nullopt;
    };
    std::function<void(const Device& device)> recordDevice = [](const Device&) {};
    std::function<void()> bringWindowForward = [] {};
    std::function<void()> showAppWindow = [] {};
    std::function<bool()> canShowPairRequestPage = [] { return false; };
    std::function<QCoro::Task<void>(FavoriteDevice candidate)> showPairRequestPage
        = [](FavoriteDevice) -> QCoro::Task<void> { co_return; };
    // Given with the page last shown: canceled once the device that asked has gone.
    CancelTokenPtr requesterGone;
    // The request of the page last shown, as the page sees it.
    std::weak_ptr<PendingPairRequest> shownRequest;
};

class ScriptedHostDiscovery final : public HostNearbyDevices, public HostWindow, public HostPairRequestPage {
public:
    explicit ScriptedHostDiscovery(std::shared_ptr<HostDiscoveryScript> script)
        : m_script(std::move(script))
    {
    }

    bool isDiscoverable() const override { return m_script->isDiscoverable(); }
    std::optional<Device> nearbyDeviceAt(const QString& ip) const override
    {
        return m_script->nearbyDeviceAt(ip);
    }
    QCoro::Task<std::optional<Device>> requestDevice(
        QString ip, int port, std::optional<QString> fingerprint) override
    {
        return m_script->requestDevice(std::move(ip), port, std::move(fingerprint));
    }
    void recordDevice(const Device& device) override { m_script->recordDevice(device); }
    void showAppWindow() override { m_script->showAppWindow(); }
    void bringWindowForward() override { m_script->bringWindowForward(); }
    bool canShowPairRequestPage() const override { return m_script->canShowPairRequestPage(); }
    QCoro::Task<void> showPairRequestPage(std::shared_ptr<PendingPairRequest> request) override
    {
        m_script->requesterGone = request->requesterGone();
        m_script->shownRequest = request;
        return m_script->showPairRequestPage(request->candidate());
    }

private:
    std::shared_ptr<HostDiscoveryScript> m_script;
};

// A pair request waiting for the answer to `candidate`, asked over a connection whose close
// `requesterGone` tells (none: one that never closes).
inline std::shared_ptr<PendingPairRequest> pendingPairRequest(
    FavoriteDevice candidate, CancelTokenPtr requesterGone = {})
{
    auto request = std::make_shared<PendingPairRequest>();
    request->waitForAnswer(std::move(candidate), std::nullopt, std::move(requesterGone));
    return request;
}

// Attaches the script as the container's nearby list, window and pair request page.
inline void attachHostDiscoveryScript(
    ProviderContainer& container, std::shared_ptr<HostDiscoveryScript> script)
{
    const auto scripted = std::make_shared<ScriptedHostDiscovery>(std::move(script));
    container.read(hostNearbyDevicesProvider).attach(scripted);
    container.read(hostWindowProvider).attach(scripted);
    container.read(hostPairRequestPageProvider).attach(scripted);
}

} // namespace wendaro::testing
