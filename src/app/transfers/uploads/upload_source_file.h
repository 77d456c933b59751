#pragma once

#include "core/files/pull_stream.h"

#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <QString>

namespace wendaro {

// A local file chosen for upload. Everything but release() only reads; openRead() gives a
// new stream from the first byte on every call.
class UploadSourceFile {
public:
    virtual ~UploadSourceFile() = default;

    // A version-4 UUID made with the file; the file id of the upload wire records.
    virtual QString id() const = 0;
    // The name proposed to the receiver.
    virtual QString name() const = 0;
    virtual qint64 size() const = 0;
    virtual std::optional<QString> mimeType() const = 0;
    virtual std::optional<qint64> modifiedMs() const = 0;
    virtual std::unique_ptr<ByteStream> openRead() const = 0;
    // A local path holding the same bytes, when there is one.
    virtual std::optional<QString> localFile() const = 0;
    // Frees what the file holds; never fails.
    virtual QCoro::Task<void> release() = 0;
};

using UploadSourceFilePtr = std::shared_ptr<UploadSourceFile>;

} // namespace wendaro
