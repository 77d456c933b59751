#include "transfers/api/byte_stream_device.h"

#include <QTimer>

namespace wendaro {

// Shared with a pull in flight, so that a device destroyed meanwhile leaves the stream and
// buffer alive until the pull has returned.
struct ByteStreamDevice::State {
    std::unique_ptr<ByteStream> stream;
    ByteStreamDevice* device = nullptr;
    QByteArray buffer;
    qint64 size = 0;
    qint64 pulled = 0;
    bool pulling = false;
    bool pullScheduled = false;
    bool ended = false;
    std::exception_ptr failure;
};

ByteStreamDevice::ByteStreamDevice(std::unique_ptr<ByteStream> stream, qint64 size, QObject* parent)
    : QIODevice(parent)
    , m_state(std::make_shared<State>())
{
    m_state->stream = std::move(stream);
    m_state->size = size;
    m_state->device = this;
    open(QIODevice::ReadOnly);
    // Started from the event loop: the first chunk must not arrive before the network
    // layer listens for readyRead.
    QTimer::singleShot(0, this, [this] { pullMore(); });
}

ByteStreamDevice::~ByteStreamDevice()
{
    m_state->device = nullptr;
    if (!m_state->pulling && !m_state->ended)
        closeStream(m_state);
}

qint64 ByteStreamDevice::bytesAvailable() const
{
    return m_state->buffer.size() + QIODevice::bytesAvailable();
}

bool ByteStreamDevice::atEnd() const
{
    return m_state->ended && m_state->buffer.isEmpty() && QIODevice::bytesAvailable() == 0;
}

std::exception_ptr ByteStreamDevice::failure() const
{
    return m_state->failure;
}

qint64 ByteStreamDevice::readData(char* data, qint64 maxSize)
{
    State& state = *m_state;
    const qint64 count = std::min<qint64>(maxSize, state.buffer.size());
    if (count > 0) {
        std::memcpy(data, state.buffer.constData(), size_t(count));
        state.buffer.remove(0, count);
    }
    // One pending pull at a time: the network layer reads in small pieces, and a posted
    // call per piece would cost the event loop more than the pieces themselves.
    if (state.buffer.size() < kBufferBytes && !state.pullScheduled && !state.pulling && !state.ended) {
        state.pullScheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_state->pullScheduled = false;
            pullMore();
        });
    }
    if (count == 0 && state.ended)
        return -1;
    return count;
}

void ByteStreamDevice::pullMore()
{
    State& state = *m_state;
    if (state.pulling || state.ended || state.buffer.size() >= kBufferBytes)
        return;
    state.pulling = true;
    pull(m_state);
}

QCoro::Task<void> ByteStreamDevice::pull(std::shared_ptr<State> state)
{
    std::optional<QByteArray> chunk;
    try {
        chunk = co_await state->stream->next();
        state->pulled += chunk ? chunk->size() : 0;
        if (state->pulled > state->size || (!chunk && state->pulled != state->size))
            throw std::runtime_error(QStringLiteral("The content does not have the announced %1 bytes")
                                         .arg(state->size)
                                         .toStdString());
    } catch (...) {
        state->failure = std::current_exception();
    }
    state->pulling = false;
    ByteStreamDevice* device = state->device;
    if (state->failure) {
        state->ended = true;
        if (device)
            Q_EMIT device->streamFailed();
        co_return;
    }
    if (!chunk) {
        state->ended = true;
        if (device)
            Q_EMIT device->readChannelFinished();
        co_return;
    }
    state->buffer += *chunk;
    if (!device) {
        co_await closeStream(state);
        co_return;
    }
    Q_EMIT device->readyRead();
    device->pullMore();
}

QCoro::Task<void> ByteStreamDevice::closeStream(std::shared_ptr<State> state)
{
    state->ended = true;
    try {
        co_await state->stream->close();
    } catch (...) {
        // the upload is over either way
    }
}

} // namespace wendaro
