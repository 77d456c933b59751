#pragma once

#include "core/files/pull_stream.h"

#include <exception>
#include <memory>
#include <qcoro/qcorotask.h>
#include <QIODevice>

namespace wendaro {

// Hands a pulled byte stream to the network layer as a sequential device: the next chunk
// is pulled when the buffer runs low, so an upload holds at most about one chunk beyond
// kBufferBytes in memory. A failure of the stream ends the device early; failure() keeps
// it for the caller, who then reports it instead of the cut request. A stream that gives
// other than the announced size fails too: the request would otherwise wait for bytes that
// never come, or send a body that is not the file.
class ByteStreamDevice : public QIODevice {
    Q_OBJECT
public:
    static constexpr qint64 kBufferBytes = 1 << 20;

    ByteStreamDevice(std::unique_ptr<ByteStream> stream, qint64 size, QObject* parent = nullptr);
    ~ByteStreamDevice() override;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    bool atEnd() const override;

    std::exception_ptr failure() const;

Q_SIGNALS:
    // The stream failed; the request carrying the device must be aborted.
    void streamFailed();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    struct State;
    void pullMore();
    static QCoro::Task<void> pull(std::shared_ptr<State> state);
    static QCoro::Task<void> closeStream(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

} // namespace wendaro
