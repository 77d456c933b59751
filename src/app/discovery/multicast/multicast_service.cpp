/*
 * Announces this device by UDP multicast and turns announcements heard from others into probes.
 * Starting and stopping the listener goes through one operation chain, so restarts and stops do
 * not overlap, while sending and datagram handling run outside it. Both directions read group,
 * port, discoverability and server state from the providers at the moment of use. A datagram
 * passes from the listener to the parser, which drops malformed and own messages, then either
 * removes the sender's device or marks its presence and probes it. Failures end in the logs
 * because callers may discard the tasks.
 */
#include "discovery/multicast/multicast_service.h"

#include "core/clock/steady_now.h"
#include "core/identity/fingerprint.h"
#include "core/identity/security_notifier.h"
#include "core/logging/logger.h"
#include "core/logging/network_log_notifier.h"
#include "core/records/network_endpoint.h"
#include "core/settings/settings_notifier.h"
#include "discovery/multicast/multicast_error.h"
#include "discovery/multicast/multicast_sender.h"
#include "discovery/multicast/nearby_sighting_hooks.h"
#include "discovery/network/local_addresses.h"
#include "hosting/server/server_notifier.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QStringDecoder>
#include <stdexcept>

namespace wendaro {

namespace {

const Logger kLog(QStringLiteral("Multicast"));
const QString kVersion = QStringLiteral("L10");

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

QString targetsText(const QStringList& targets)
{
    return targets.isEmpty() ? QStringLiteral("no interface") : targets.join(QStringLiteral(", "));
}

} // namespace

// An empty clock or interface source falls back to the real one; the provider passes neither.
MulticastService::MulticastService(ProviderContainer& container, Clock clock, InterfaceSource interfaces)
    : m_container(container)
    , m_clock(clock ? std::move(clock) : Clock(steadyNow))
    , m_interfaceSource(interfaces ? std::move(interfaces) : InterfaceSource(enumerateMulticastInterfaces))
{
}

MulticastService::~MulticastService() = default;

// The start operation stops the former listener itself, so stop and start occupy a single place in
// the queue and nothing can slip in between them.
QCoro::Task<void> MulticastService::restartMulticastListener()
{
    // Named before the co_await: GCC 12 may destroy temporaries of a co_await expression twice.
    QCoro::Task<void> start = m_operationChain.run([this]() { return startMulticastListener(); });
    co_await std::move(start);
}

QCoro::Task<bool> MulticastService::stopListening()
{
    // Stopping is synchronous; wrapping it in a coroutine lets it wait its turn behind a start
    // that is already queued.
    QCoro::Task<bool> stop
        = m_operationChain.run([this]() -> QCoro::Task<bool> { co_return stopMulticastListener(); });
    const bool wasRunning = co_await std::move(stop);
    co_return wasRunning;
}

QCoro::Task<void> MulticastService::waitForMulticastQueue()
{
    // An empty operation at the end of the queue completes once the operations queued before it
    // are done.
    QCoro::Task<void> drained = m_operationChain.run([]() -> QCoro::Task<void> { co_return; });
    co_await std::move(drained);
}

void MulticastService::clearInterfaceCache()
{
    m_interfaceCache.reset();
    m_interfaceCacheTime.reset();
}

QList<MulticastInterface> MulticastService::usableInterfaces()
{
    const std::chrono::microseconds now = m_clock();
    // A list fetched at 10 s is reused at 14.9 s and fetched anew at 15 s. An empty list is cached
    // the same way.
    if (m_interfaceCache && m_interfaceCacheTime && now - *m_interfaceCacheTime < kInterfaceCacheLifetime) {
        return *m_interfaceCache;
    }
    QList<MulticastInterface> interfaces;
    for (const MulticastInterface& interface : m_interfaceSource()) {
        // The default source has already filtered by name, but a source given to the constructor
        // need not have.
        if (isUsableMulticastInterfaceName(interface.name)) {
            interfaces.append(interface);
        }
    }
    m_interfaceCache = interfaces;
    m_interfaceCacheTime = now;
    return interfaces;
}

// A running server on port 5000 gives "L10|<fingerprint>|5000", and leaving gives
// "L10|<fingerprint>|exit". handleAnnouncement splits on the same bar and expects this order.
QByteArray MulticastService::buildAnnouncement(bool exit) const
{
    const QString last = exit ? QStringLiteral("exit") : QString::number(tcpPort());
    return (kVersion + QLatin1Char('|') + ownFingerprint() + QLatin1Char('|') + last).toUtf8();
}

QCoro::Task<void> MulticastService::sendAnnouncement(AnnouncementOptions options)
{
    // An exit announcement skips these checks, so it still goes out when discovery is off, the
    // server has stopped or another announcement was just sent.
    if (!options.exit) {
        const std::chrono::microseconds now = m_clock();
        // After an announcement at 100 s, an unforced one at 109 s is dropped and one at 110 s
        // goes out. The first has no earlier time and passes.
        const bool tooSoon
            = !options.force && m_lastAnnouncementAt && now - *m_lastAnnouncementAt < kAnnouncementSpacing;
        if (!isDiscoverable() || !serverRuns() || tooSoon) {
            co_return;
        }
    }
    // The service can be destroyed while a burst sleeps. The sender and the lists live in the
    // coroutine and survive that; the members do not.
    QPointer<MulticastService> self(this);
    MulticastSender sender;
    try {
        sender.open();
        const QByteArray datagram = buildAnnouncement(options.exit);
        const QString groupText = group();
        const QHostAddress groupAddress(groupText);
        if (groupAddress.protocol() != QAbstractSocket::IPv4Protocol) {
            throw MulticastError(QStringLiteral("Invalid multicast group: ") + groupText);
        }
        const quint16 port = destinationPort();
        // A burst makes three passes with two gaps of 120 ms. An exit announcement has one pass
        // whatever the burst option says, so it does not reach the sleep.
        const int passes = (options.exit || !options.burst) ? 1 : kBurstPasses;
        const QList<MulticastInterface> interfaces = usableInterfaces();
        QStringList targets;
        const auto addTarget = [&targets](const QString& name) {
            if (!targets.contains(name)) {
                targets.append(name);
            }
        };
        if (!options.exit) {
            // Stored before the first send, so an unforced call arriving during a burst's gap
            // already counts as too soon. An exit leaves the time alone and does not delay a later
            // announcement.
            m_lastAnnouncementAt = m_clock();
        }
        for (int pass = 0; pass < passes; ++pass) {
            bool sent = false;
            for (const MulticastInterface& interface : interfaces) {
                // Caught per interface, so one that has just gone down does not keep the datagram
                // from the others.
                try {
                    sender.setOutgoingInterface(interface);
                    if (sender.send(datagram, groupAddress, port)) {
                        addTarget(interface.name);
                        sent = true;
                    }
                } catch (const MulticastError& error) {
                    kLog.warning(
                        QStringLiteral("Failed to send multicast on ") + interface.name, error.text());
                }
            }
            // Judged anew in each pass: the fallback runs when no interface took the whole
            // datagram, which includes an empty interface list.
            if (!sent) {
                try {
                    if (sender.send(datagram, groupAddress, port)) {
                        addTarget(QStringLiteral("default route"));
                    }
                } catch (const MulticastError& error) {
                    kLog.warning(QStringLiteral("Failed to send multicast on default route"), error.text());
                }
            }
            if (pass + 1 < passes) {
                co_await QCoro::sleepFor(kBurstGap);
                // Must come before any member is used again, logging included.
                if (!self) {
                    co_return;
                }
            }
        }
        const QString endpoint = endpointText(groupText, port);
        if (options.exit) {
            addLog(QStringLiteral("[UDP] Exit announcement to ") + endpoint + QStringLiteral(" via ")
                + targetsText(targets));
        } else {
            addLog(QStringLiteral("[UDP] Announcement to ") + endpoint + QStringLiteral("; TCP endpoint ")
                + QString::number(tcpPort()) + QStringLiteral(" via ") + targetsText(targets));
        }
    } catch (const std::exception& error) {
        kLog.warning(QStringLiteral("Failed to send multicast announcement"), errorText(error));
        addLog(QStringLiteral("[UDP] Announcement failed: ") + errorText(error));
    }
    sender.close();
}

QCoro::Task<void> MulticastService::startMulticastListener()
{
    // Returns before anything is touched: a listener that is already running stays, and ending it
    // is the job of stopListening.
    if (!isDiscoverable()) {
        co_return;
    }
    // The former listener is gone before the new bind, so a failed bind leaves the service not
    // listening. The result only picks the word in the log line.
    const bool wasRunning = stopMulticastListener();
    auto listener = std::make_unique<MulticastListener>();
    try {
        const QString groupText = group();
        const quint16 port = destinationPort();
        MulticastJoinReport report;
        try {
            report = listener->bind(groupText, port, usableInterfaces());
        } catch (const MulticastError& error) {
            kLog.warning(QStringLiteral("Failed to bind socket"), error.text());
            co_return;
        }
        for (const auto& [name, error] : report.failures) {
            kLog.warning(QStringLiteral("Failed to join multicast on ") + name, error);
        }
        // Only a warning: the listener is still kept and counts as listening, with "no interface"
        // in its log line.
        if (report.joined.isEmpty()) {
            kLog.warning(QStringLiteral("No network interfaces joined multicast group ") + groupText);
        }
        MulticastListener* raw = listener.get();
        connect(raw, &MulticastListener::datagramReceived, this,
            [this](const QByteArray& payload, const QHostAddress& sender, quint16) {
                onDatagram(payload, sender);
            });
        connect(raw, &MulticastListener::receiveFailed, this, [this, raw](const QString& error) {
            if (m_listenerSocket.get() == raw) {
                kLog.warning(QStringLiteral("Failed to read multicast datagram"), error);
            }
        });
        connect(raw, &MulticastListener::failed, this, [this](const QString& error) {
            kLog.warning(QStringLiteral("Multicast listener failed"), error);
            addLog(QStringLiteral("[UDP] Listener failed: ") + error);
        });
        // Ownership moves only after the signals are connected. From here the local pointer is
        // empty.
        m_listenerSocket = std::move(listener);
        m_listening = true;
        addLog(QStringLiteral("[UDP] ")
            + (wasRunning ? QStringLiteral("Restarting") : QStringLiteral("Starting"))
            + QStringLiteral(" multicast listener on ") + QString::number(port) + QStringLiteral(" via ")
            + targetsText(report.joined));
    } catch (const std::exception& error) {
        // Still set only when the failure came before the listener was handed to the member.
        if (listener) {
            listener->close();
        }
        kLog.warning(QStringLiteral("Failed to start multicast listener"), errorText(error));
        addLog(QStringLiteral("[UDP] Listener startup failed: ") + errorText(error));
    }
}

bool MulticastService::stopMulticastListener()
{
    const bool wasRunning = m_listening || m_listenerSocket;
    // The members are cleared before the listener is closed, so the service already reads as
    // stopped while the old listener winds down.
    std::unique_ptr<MulticastListener> listener = std::move(m_listenerSocket);
    m_listening = false;
    if (listener) {
        // No signal of the old listener may reach the service during the time until its deferred
        // deletion.
        listener->disconnect(this);
        listener->close();
        // The listener may be delivering the datagram whose handling stops it.
        listener.release()->deleteLater();
    }
    return wasRunning;
}

quint16 MulticastService::listenerPort() const
{
    return m_listenerSocket ? m_listenerSocket->localPort() : 0;
}

void MulticastService::onDatagram(const QByteArray& payload, const QHostAddress& sender)
{
    // Not awaited: the probes of several senders run at once.
    handleAnnouncement(payload, sender);
}

// Payload and sender are taken by value because the coroutine outlives the signal whose references
// onDatagram passes on.
QCoro::Task<void> MulticastService::handleAnnouncement(QByteArray payload, QHostAddress sender)
{
    NearbySightingHooks& nearby = m_container.read(nearbySightingHooksProvider);
    try {
        // Stateless decoding makes a sequence cut off at the end an error; otherwise the decoder
        // would wait for more bytes.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(payload);
        if (decoder.hasError()) {
            throw std::runtime_error("Announcement is not valid UTF-8");
        }
        const QStringList fields = text.split(QLatin1Char('|'));
        // Any version starting with L is accepted, and fields after the third are ignored.
        if (fields.size() < 3 || !fields[0].startsWith(QLatin1Char('L'))) {
            co_return;
        }
        // What names no certificate could never answer a hello; kept, it would take a
        // presence record of any size the sender likes.
        const std::optional<Fingerprint> announced = Fingerprint::fromHex(fields[1]);
        if (!announced) {
            co_return;
        }
        // A sender writing capitals is the same device.
        const QString fingerprint = announced->toString();
        // Own announcements can still arrive although loopback is turned off on the sockets, for
        // instance when the network reflects them.
        if (fingerprint == ownFingerprint() || !isDiscoverable() || !serverRuns()) {
            co_return;
        }
        const QString address = addressText(sender);
        if (fields[2] == QLatin1String("exit")) {
            // Logged only when a device was really removed, so an exit from an unlisted sender
            // leaves no trace.
            if (nearby.removeDeviceByIp(address, fingerprint)) {
                addLog(QStringLiteral("[UDP] Exit announcement from ") + address);
            }
            co_return;
        }
        bool isNumber = false;
        const int port = fields[2].toInt(&isNumber, 10);
        if (!isNumber || !isPortInRange(port)) {
            addLog(QStringLiteral("[UDP] Announcement from ") + address
                + QStringLiteral(" with invalid TCP port ") + fields[2]);
            co_return;
        }
        // A datagram leaves from the first address of its interface, which need not be the
        // private one the device is listed at (found by DNS-SD or a scan): that listing stays.
        QString endpoint = address;
        // If the sender's address is public and the device is listed at a private one, the probe
        // goes to the listed address with the announced port. Without such a listing it goes to
        // the sender's address.
        if (!isPrivateIpv4(address)) {
            if (const std::optional<Device> listed = nearby.deviceByFingerprint(fingerprint);
                listed && isPrivateIpv4(listed->ip)) {
                endpoint = listed->ip;
            }
        }
        addLog(QStringLiteral("[UDP] Announcement from ") + address + QStringLiteral("; TCP endpoint ")
            + endpointText(endpoint, port));
        // Marked before the probe, so the announcement counts as a sign of life even if the probe
        // fails.
        nearby.markPresence(fingerprint, PresenceSource::udp);
        // The task is named before it is awaited for the same compiler reason as in
        // restartMulticastListener. Its result is dropped here.
        QCoro::Task<std::optional<Device>> probe
            = nearby.probeHello(endpoint, port, std::optional<QString>(fingerprint), {});
        co_await std::move(probe);
    } catch (const std::exception& error) {
        addLog(QStringLiteral("[UDP] ") + errorText(error));
    }
}

// Read afresh on each use: a changed group applies to the next announcement, while a running
// listener keeps the old one until it is restarted.
QString MulticastService::group() const
{
    return m_container.read(settingsProvider).state().multicastGroup;
}

// Used for both listening and sending, so devices must agree on it. Without a multicast port of
// its own, it is the general port setting.
quint16 MulticastService::destinationPort() const
{
    const SettingsState& settings = m_container.read(settingsProvider).state();
    return quint16(settings.multicastPort.value_or(settings.port));
}

int MulticastService::tcpPort() const
{
    // A server running on 5001 while the setting says 5000 is announced with 5001, the port at
    // which it can be reached.
    const OptionalServerState& server = m_container.read(serverProvider).state();
    return server ? server->port : m_container.read(settingsProvider).state().port;
}

bool MulticastService::isDiscoverable() const
{
    return m_container.read(nearbySightingHooksProvider).isDiscoverable();
}

bool MulticastService::serverRuns() const
{
    return m_container.read(serverProvider).state().has_value();
}

// Lower-cased because handleAnnouncement recognises own datagrams by exact text comparison.
QString MulticastService::ownFingerprint() const
{
    return m_container.read(securityProvider).state().certificateHash.toLower();
}

// The default location is evaluated at the call site, so the log entry points to the caller and
// not to this wrapper.
void MulticastService::addLog(const QString& text, std::source_location where) const
{
    m_container.read(networkLogProvider).addLog(text, where);
}

} // namespace wendaro
