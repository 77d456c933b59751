#pragma once

#include <optional>
#include <QByteArray>
#include <qcoro/qcorotask.h>

namespace wendaro {

// A response body produced while the connection sends it. The connection asks for the next
// chunk only when the socket has room for it, so a slow peer slows the producer down.
class ResponseBodySource {
public:
    virtual ~ResponseBodySource() = default;

    // The next chunk, or nothing at the end. A throw ends the response by cutting the
    // connection (the status line has gone out already).
    virtual QCoro::Task<std::optional<QByteArray>> next() = 0;
    // Called once when sending ends: completed is true when the body ended normally and
    // every byte of it was handed to the network; false when the peer went away, the
    // producer failed, the body did not match its announced length, or it was never sent
    // (an answer to HEAD).
    virtual void finish(bool completed) { Q_UNUSED(completed); }
};

} // namespace wendaro
