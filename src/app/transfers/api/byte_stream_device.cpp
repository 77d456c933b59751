#include "transfers/api/byte_stream_device.h"

#include <cstring>
#include <deque>
#include <QTimer>

namespace wendaro {

// Shared with a pull in flight, so that a device destroyed meanwhile leaves the stream and
// buffer alive until the pull has returned.
struct ByteStreamDevice::State {
    std::unique_ptr<ByteStream> stream;
    ByteStreamDevice* device = nullptr;
    // The pulled chunks as they came, the first one read from frontOffset on: the network
    // layer takes small pieces, and moving the rest of one big buffer forward after each
    // of them would cost more than the copy to the network.
    std::deque<QByteArray> chunks;
    qsizetype frontOffset = 0;
    qint64 buffered = 0;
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
    return m_state->buffered + QIODevice::bytesAvailable();
}

bool ByteStreamDevice::atEnd() const
{
    return m_state->ended && m_state->buffered == 0 && QIODevice::bytesAvailable() == 0;
}

std::exception_ptr ByteStreamDevice::failure() const
{
    return m_state->failure;
}

qint64 ByteStreamDevice::readData(char* data, qint64 maxSize)
{
    State& state = *m_state;
    const qint64 count = std::min<qint64>(maxSize, state.buffered);
    for (qint64 copied = 0; copied < count;) {
        const QByteArray& front = state.chunks.front();
        const qint64 piece = std::min<qint64>(count - copied, front.size() - state.frontOffset);
        std::memcpy(data + copied, front.constData() + state.frontOffset, size_t(piece));
        copied += piece;
        state.frontOffset += piece;
        if (state.frontOffset == front.size()) {
            state.chunks.pop_front();
            state.frontOffset = 0;
        }
    }
    state.buffered -= count;
    // One pending pull at a time: the network layer reads in small pieces, and a posted
    // call per piece would cost the event loop more than the pieces themselves.
    if (state.buffered < kBufferBytes && !state.pullScheduled && !state.pulling && !state.ended) {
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
    if (state.pulling || state.ended || state.buffered >= kBufferBytes)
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
    if (!chunk->isEmpty()) {
        state->buffered += chunk->size();
        state->chunks.push_back(std::move(*chunk));
    }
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
