#pragma once

#include "core/identity/fingerprint.h"

#include <optional>
#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <utility>

namespace wendaro {

// One request to a peer. The expected fingerprint travels with the request: the connection
// that carries it must present that certificate, whatever the pin store holds meanwhile.
struct PeerRequest {
    QByteArray method = "GET";
    QUrl url;
    // When unset, the pin store's unexpired expectations for the address apply.
    std::optional<Fingerprint> expectedFingerprint;
    // Refuse to send at all when no fingerprint is expected (files API requests).
    bool requirePin = false;
    QByteArray body;
    // Streams the body instead of `body` (uploads); must stay open until the call ends.
    QIODevice* bodyDevice = nullptr;
    qint64 bodySize = -1;
    QByteArray contentType = "application/json";
    // Sent as given, beside what the client sets itself.
    QList<std::pair<QByteArray, QByteArray>> rawHeaders;
};

} // namespace wendaro
