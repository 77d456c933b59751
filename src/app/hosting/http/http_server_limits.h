#pragma once

#include <chrono>
#include <QtGlobal>

namespace wendaro {

// What one peer may hold of the server. The defaults are the values in force; tests shorten
// the time-outs. No limit here restricts a request's URI below the router's own 8192
// characters, so that the router, not the parser, answers an over-long URI.
struct HttpServerLimits {
    // The request line and the header fields together; beyond it the answer is 431.
    quint32 maxHeaderBytes = 32 * 1024;
    // Time for a TLS handshake after the TCP connection was accepted.
    std::chrono::milliseconds handshakeTimeout { 10'000 };
    // Time from the end of the handshake until the first request begins: a peer that only
    // holds a place goes long before the idle time-out.
    std::chrono::milliseconds firstRequestTimeout { 10'000 };
    // The longest the connection may wait on the peer: between two requests, for body bytes
    // that do not arrive, or for a peer that stops reading a response.
    std::chrono::milliseconds idleTimeout { 60'000 };
    // Time from the first byte of a request until its head is complete, however slowly its
    // bytes come.
    std::chrono::milliseconds headerTimeout { 10'000 };
    // Time for the whole of a body read with a size limit (HttpRequestBody::readAll: the
    // device routes' and the JSON requests' bodies of at most 64 KiB), however slowly its
    // bytes come. A peer on the local network sends that much in milliseconds.
    std::chrono::milliseconds limitedBodyTimeout { 10'000 };
    // Connections from one remote address that have not shown a paired device's certificate
    // (those in their handshake among them); more are closed at once.
    int maxStrangerConnectionsPerAddress = 32;
    // Connections of all addresses together, so that peers cannot take every file
    // descriptor of the process. Strangers (connections that have not shown a paired
    // device's certificate) hold at most strangerPlaces() of them. The server lowers it to
    // what the process's open-file limit leaves room for. See HttpServer for who gives way.
    int maxConnections = 512;
    // After accepting failed (no descriptor left), the pause before the next try.
    std::chrono::milliseconds acceptRetryPause { 250 };
    // After an answer that left the request body unread, incoming bytes are discarded for
    // this long before the connection closes, so that the peer reads the answer instead of
    // a reset.
    std::chrono::milliseconds lingerTimeout { 1'000 };
};

// The places of a cap that strangers may hold together: three quarters, the rest kept for
// the connections of paired devices.
constexpr int strangerPlaces(int maxConnections)
{
    return maxConnections - maxConnections / 4;
}

// How the connection moves bytes; not limits a peer could abuse.
inline constexpr qint64 kSocketReadBufferBytes = 512 * 1024; // bounds unread input per connection
inline constexpr qsizetype kRequestBodyChunkBytes = 128 * 1024; // largest chunk a body reader returns
// A streamed body waits above this. It is what a slow reader holds of the process beside the
// system's own socket buffer, so it stays small: the system's buffer keeps a fast peer busy.
inline constexpr qint64 kResponseWriteHighWaterBytes = 128 * 1024;
// What the TLS layer is handed and encrypted at a time. Given a whole chunk at once, it encrypts
// all of it into buffers that large, allocated anew each time while the peer is behind.
inline constexpr qsizetype kResponseWriteSliceBytes = 64 * 1024;
// A file read into a response body comes in chunks of one slice each, so that every chunk goes
// to the TLS layer as it is, without being copied into the socket's own buffer first.
inline constexpr qsizetype kResponseBodyChunkBytes = kResponseWriteSliceBytes;
// A response body gives the event loop a turn after this many chunks written one after
// another (a megabyte of file chunks, a few milliseconds of encryption).
inline constexpr int kResponseChunksPerLoopTurn = 16;

} // namespace wendaro
