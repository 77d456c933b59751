#pragma once

#include "core/files/cancel_token.h"
#include "core/files/pull_stream.h"
#include "core/records/files_api/file_entry_dto.h"

#include <deque>
#include <memory>
#include <QByteArray>

namespace wendaro {

// The files of a tree answer, read from its JSON lines as they arrive: one entry per
// "file" line, the end at the end of the body. A body that ends without its "done" line
// fails with "incomplete-tree" unless the caller's token was canceled; an "error" line
// fails with the host's code. Failures of the request arrive as RemoteApiException, lines
// that are no JSON object as MappingError.
class TreeEventStream : public PullStream<FileEntryDto> {
public:
    TreeEventStream(std::unique_ptr<ByteStream> body, CancelTokenPtr cancel);

    QCoro::Task<std::optional<FileEntryDto>> next() override;
    QCoro::Task<void> close() override;

private:
    QCoro::Task<std::optional<FileEntryDto>> advance();
    // Handles one complete line; an entry when it was a file line.
    std::optional<FileEntryDto> readLine(const QByteArray& line);
    void splitLines(bool atEnd);

    std::unique_ptr<ByteStream> m_body;
    CancelTokenPtr m_cancel;
    QByteArray m_pending;
    std::deque<QByteArray> m_lines;
    bool m_bodyEnded = false;
    bool m_sawDone = false;
    bool m_finished = false;
};

} // namespace wendaro
