/*
 * Lets a test play the nearby-devices list by swapping functions at run time. The script holds one
 * replaceable function per hook, and the adapter implements the hook interface by forwarding each
 * call to the script's current function. Test and adapter share the script, so a replacement made
 * after the adapter was handed over takes effect on the next call.
 */
#pragma once

// The nearby-devices list as the announcement listeners see it, played by a test: each step
// is a member the test may replace. By default the device stays hidden, probes find
// nothing and nothing is listed or removed.

#include "discovery/multicast/nearby_sighting_hooks.h"

#include <functional>
#include <memory>

namespace wendaro::testing {

// The defaults keep each function callable; an empty std::function would throw when a hook is
// called.
struct NearbySightingScript {
    std::function<bool()> isDiscoverable = [] { return false; };
    // A replacement that is a coroutine keeps its captures in this function object, not in the
    // coroutine frame. Do not reassign it while a probe is suspended.
    std::function<QCoro::Task<std::optional<Device>>(
        QString ip, int port, std::optional<QString> fingerprint, ProbeCancelToken cancel)>
        probeHello = [](QString, int, std::optional<QString>,
                         ProbeCancelToken) -> QCoro::Task<std::optional<Device>> { co_return std::nullopt; };
    std::function<bool(const QString& ip, const std::optional<QString>& fingerprint)> removeDeviceByIp
        = [](const QString&, const std::optional<QString>&) { return false; };
    std::function<void(const QString& fingerprint, PresenceSource source)> markPresence
        = [](const QString&, PresenceSource) {};
    std::function<std::optional<Device>(const std::optional<QString>& fingerprint)> deviceByFingerprint
        = [](const std::optional<QString>&) { return std::optional<Device>(); };
    std::function<void(const QString& fingerprint, const QString& ip, int port)> markServiceLost
        = [](const QString&, const QString&, int) {};
};

class ScriptedNearbySightings final : public NearbySightingHooks {
public:
    // Takes shared ownership, so the script stays alive as long as the adapter does. The pointer
    // must not be null, since the hooks use it unchecked.
    explicit ScriptedNearbySightings(std::shared_ptr<NearbySightingScript> script)
        : m_script(std::move(script))
    {
    }

    bool isDiscoverable() const override { return m_script->isDiscoverable(); }
    QCoro::Task<std::optional<Device>> probeHello(
        QString ip, int port, std::optional<QString> fingerprint, ProbeCancelToken cancel) override
    {
        // The arguments are taken by value and moved on, so a suspended probe does not refer to
        // strings of its caller.
        return m_script->probeHello(std::move(ip), port, std::move(fingerprint), std::move(cancel));
    }
    bool removeDeviceByIp(const QString& ip, const std::optional<QString>& fingerprint) override
    {
        return m_script->removeDeviceByIp(ip, fingerprint);
    }
    void markPresence(const QString& fingerprint, PresenceSource source) override
    {
        m_script->markPresence(fingerprint, source);
    }
    std::optional<Device> deviceByFingerprint(const std::optional<QString>& fingerprint) const override
    {
        return m_script->deviceByFingerprint(fingerprint);
    }
    void markServiceLost(const QString& fingerprint, const QString& ip, int port) override
    {
        m_script->markServiceLost(fingerprint, ip, port);
    }

private:
    std::shared_ptr<NearbySightingScript> m_script;
};

} // namespace wendaro::testing
