/*
 * Finds out whether another instance is running and gets it to show its window. singleInstanceShow
 * makes one attempt: a cheap connect probe, then a pinned request with the stored token.
 * handOverToProfileHolder repeats that attempt, trying first for the lock in each round, until it
 * has the lock, the window is shown or time runs out.
 */
#include "screens/app/single_instance_show.h"

#include "core/async/socket_connection_wait.h"
#include "core/identity/security_context_store.h"
#include "hosting/routes/show_request_handler.h"
#include "transfers/clients/certificate_pin_store.h"
#include "transfers/clients/http_client_set.h"
#include "transfers/clients/peer_urls.h"

#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTimer>

namespace wendaro {

// The reference is used after suspension points, so the caller must keep the service alive until
// the task completes.
QCoro::Task<bool> singleInstanceShow(const PersistenceService& persistence)
{
    try {
        const quint16 port = persistence.readPort();
        {
            // Nothing listening is the common case: the refused connection is told at once
            // (it delays the window's first frame), within the connect time-out at worst; only
            // then is a handshake worth waiting for.
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            auto connecting = waitForConnection(probe, kShowConnectTimeout);
            const bool listening = co_await connecting;
            probe.abort();
            if (!listening) {
                co_return false;
            }
        }
        const StoredSecurityContext identity = readSecurityContext(persistence.store());
        CertificatePinStore pins;
        const std::unique_ptr<PeerHttpClient> client = createApiClient(int(kShowHandshakeTimeout.count()),
            identity, pins, int(kShowReceiveTimeout.count()), qint64(kShowSendTimeout.count()));
        PeerRequest request;
        request.method = "POST";
        request.url = apiUrl(ApiRoute::show, QStringLiteral("127.0.0.1"), port,
            { { QStringLiteral("token"), readShowToken(persistence.store()) } });
        // The answering side must present this device's own certificate, so another program on the
        // port does not count as a running instance.
        request.expectedFingerprint = identity.fingerprint();
        // The response is dropped: a send that returns without throwing counts as shown, and every
        // exception becomes false below.
        co_await client->send(request);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<std::unique_ptr<ProfileLock>> handOverToProfileHolder(QString preferencesPath)
{
    const QDeadlineTimer deadline(kHandOverLimit);
    for (;;) {
        if (std::unique_ptr<ProfileLock> lock = ProfileLock::tryTake(preferencesPath)) {
            co_return lock;
        }
        bool shown = false;
        try {
            const PersistenceService holder(PreferencesStore::snapshot(preferencesPath));
            auto showing = singleInstanceShow(holder);
            shown = co_await showing;
        } catch (const std::exception&) {
            // A file being replaced at that moment is read again at the next try.
        }
        if (shown) {
            co_return std::unique_ptr<ProfileLock>();
        }
        // Checked after an attempt, so at least one is made, and a limit that passes during the
        // pause still leaves a last try. With attempts that fail at once, 5000 ms and 250 ms
        // pauses give about 20 rounds.
        if (deadline.hasExpired()) {
            throw ProfileLockError(preferencesPath,
                QStringLiteral("another process holds it and did not show its window"),
                ProfileLockError::Reason::held);
        }
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(kHandOverPause);
        // Awaiting the timer keeps the event loop running between tries.
        co_await pause;
    }
}

} // namespace wendaro
