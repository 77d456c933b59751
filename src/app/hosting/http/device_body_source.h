#pragma once

#include "hosting/http/response_body_source.h"

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <QFuture>
#include <QIODevice>

namespace wendaro {

// A response body read from an open file (or another device that reads 0 bytes only at its
// end) in chunks as the peer takes them. The reads run on the file-work pool, one at a time
// and in order, and the next chunk is read while the connection sends the one before it, so
// neither the event loop nor the socket waits on the disk. The device is touched on the
// event loop only while no read of it runs, and is closed and destroyed there.
class DeviceBodySource : public ResponseBodySource {
public:
    // onFinish, when given, receives the outcome (see ResponseBodySource::finish), on the
    // event loop once no read of the device runs any more.
    explicit DeviceBodySource(std::unique_ptr<QIODevice> device, std::function<void(bool)> onFinish = {});

    QCoro::Task<std::optional<QByteArray>> next() override;
    void finish(bool completed) override;

private:
    // What one read gives: a chunk, the end (empty), or the failure it met.
    struct Read {
        QByteArray chunk;
        QString failure;
    };

    void startRead();
    static QCoro::Task<void> closeAfter(QFuture<Read> reading, std::function<void()> close);

    std::shared_ptr<QIODevice> m_device;
    std::function<void(bool)> m_onFinish;
    std::optional<QFuture<Read>> m_reading;
    // The chunks last handed out, shared until the connection is done with them: as many as
    // its output may hold before a body waits.
    std::array<QByteArray, 6> m_sent;
    size_t m_nextSent = 0;
    size_t m_buffersMade = 0;
    bool m_ended = false;
    bool m_finished = false;
};

} // namespace wendaro
