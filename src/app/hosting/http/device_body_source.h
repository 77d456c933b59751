#pragma once

#include "hosting/http/response_body_source.h"

#include <array>
#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <QFuture>
#include <QIODevice>
#include <QList>

namespace wendaro {

// A response body read from an open file (or another device that reads 0 bytes only at its
// end) in chunks as the peer takes them. The reads run on the file-work pool, one at a time
// and in order, and the next chunks are read while the connection sends those before, so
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
    // What one read of up to kChunksPerRead chunks gives: the chunks read, and whether the
    // device ended or failed after them.
    struct Read {
        QList<QByteArray> chunks;
        bool ended = false;
        QString failure;
    };
    // Four chunks per read: one hand-over to a worker and back for each 256 KiB, where each
    // costs the event loop about as much as encrypting a few kilobytes.
    static constexpr size_t kChunksPerRead = 4;

    void startRead(size_t chunks);
    static QCoro::Task<void> closeAfter(QFuture<Read> reading, std::function<void()> close);

    std::shared_ptr<QIODevice> m_device;
    std::function<void(bool)> m_onFinish;
    std::optional<QFuture<Read>> m_reading;
    std::deque<QByteArray> m_ready; // read and not yet handed out
    QString m_failure; // thrown once the chunks read before it have been handed out
    // Set on finish: a read under way stops before its next chunk.
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    // The chunks last read, shared until the connection is done with them: as many as can be
    // read ahead, waiting to go, and in the socket's output at once.
    std::array<QByteArray, 2 * kChunksPerRead + 4> m_sent;
    size_t m_nextSent = 0;
    size_t m_buffersMade = 0;
    bool m_ended = false;
    bool m_finished = false;
};

} // namespace wendaro
