#pragma once

#include "core/files/cancel_token.h"
#include "core/files/file_source.h"
#include "hosting/files/file_content_reader.h"
#include "hosting/files/tree_walk.h"

#include <memory>

namespace wendaro {

// The files below a folder as the browser pulls them; the walk holds the root access.
class TreeWalkStream : public FileEntryStream {
public:
    explicit TreeWalkStream(std::unique_ptr<TreeWalk> walk);

    QCoro::Task<std::optional<FileEntryDto>> next() override;
    QCoro::Task<void> close() override;

private:
    std::unique_ptr<TreeWalk> m_walk;
};

// A file's bytes in chunks; the reader releases the root access once the last byte was
// read, on a failure, on close and when the stream is destroyed. A read failure is
// "entry-unavailable"; a cancel seen between two chunks is "canceled".
class ContentReaderStream : public ByteStream {
public:
    static constexpr qint64 kChunkSize = 256 * 1024;

    ContentReaderStream(std::unique_ptr<FileContentReader> reader, CancelTokenPtr cancel);

    QCoro::Task<std::optional<QByteArray>> next() override;
    QCoro::Task<void> close() override;

private:
    std::unique_ptr<FileContentReader> m_reader;
    CancelTokenPtr m_cancel;
};

} // namespace wendaro
