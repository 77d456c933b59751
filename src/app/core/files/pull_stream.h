#pragma once

#include <optional>
#include <QByteArray>
#include <qcoro/qcorotask.h>

namespace wendaro {

// A sequence read one item at a time: next() gives the next item, or nothing once the
// sequence is over; a failure is thrown by next(). close() ends it early and frees what it
// holds (a connection, a root access); destroying an unfinished stream does the same.
template <class T> class PullStream {
public:
    virtual ~PullStream() = default;

    virtual QCoro::Task<std::optional<T>> next() = 0;
    virtual QCoro::Task<void> close() = 0;
};

// Bytes of a file in chunks of any size; never an empty chunk.
using ByteStream = PullStream<QByteArray>;

} // namespace wendaro
