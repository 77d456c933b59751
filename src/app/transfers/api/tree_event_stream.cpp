/*
 * Turns the bytes of a streamed tree answer into file entries, pulled one at a time. Each pull
 * first drains the queued lines and reads another chunk from the body only when none is left.
 * Chunks are cut into lines at byte level, and each line is decoded and parsed on its own. Once
 * the stream has finished, failed or been closed, further pulls answer nullopt.
 */
#include "transfers/api/tree_event_stream.h"

#include "core/records/files_api/file_tree_event_dto.h"
#include "core/records/mapping_error.h"
#include "transfers/api/api_error_mapping.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

#include <QStringDecoder>

namespace wendaro {
namespace {

RemoteApiException invalidTreeEvent()
{
    return RemoteApiException(
        FileErrorCode::invalidTreeEvent, currentTranslations()->errors().invalidDirectoryResponse());
}

} // namespace

TreeEventStream::TreeEventStream(std::unique_ptr<ByteStream> body, CancelTokenPtr cancel)
    : m_body(std::move(body))
    , m_cancel(std::move(cancel))
{
}

void TreeEventStream::splitLines(bool atEnd)
{
    qsizetype start = 0;
    // Chunks end anywhere, so the unfinished tail stays in m_pending for the next one. Both CR and
    // LF end a line: "ab\r\ncd" queues "ab" and an empty line, which readLine skips, and keeps
    // "cd".
    for (qsizetype at = 0; at < m_pending.size(); ++at) {
        const char c = m_pending.at(at);
        if (c != '\n' && c != '\r')
            continue;
        m_lines.push_back(m_pending.mid(start, at - start));
        start = at + 1;
    }
    m_pending.remove(0, start);
    // The last line may lack a line break; at the end of the body the tail counts as complete.
    if (atEnd && !m_pending.isEmpty()) {
        m_lines.push_back(m_pending);
        m_pending.clear();
    }
}

std::optional<FileEntryDto> TreeEventStream::readLine(const QByteArray& line)
{
    // Decoding whole lines keeps a multi-byte character that was split between two chunks intact.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(line);
    if (decoder.hasError())
        throw MappingError(QStringLiteral("decode"), QStringLiteral("(FileTreeEventDto)"),
            QStringLiteral("The line is not valid UTF-8."));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const FileTreeEventDto event = fromJsonText<FileTreeEventDto>(trimmed.toUtf8());
    if (event.type == QLatin1String("file")) {
        if (!event.entry)
            throw invalidTreeEvent();
        return event.entry;
    }
    if (event.type == QLatin1String("done")) {
        // Only noted here: advance() reads on until the body ends and checks the flag then.
        m_sawDone = true;
        return std::nullopt;
    }
    if (event.type == QLatin1String("error"))
        throw RemoteApiException(event.code.value_or(fileErrorCodeName(FileErrorCode::entryUnavailable)),
            event.message.value_or(currentTranslations()->errors().directoryUnavailable()));
    throw invalidTreeEvent();
}

QCoro::Task<std::optional<FileEntryDto>> TreeEventStream::next()
{
    try {
        co_return co_await advance();
    } catch (...) {
        // A failure is final: the next call answers nullopt instead of resuming after the bad
        // line.
        m_finished = true;
        throw;
    }
}

QCoro::Task<std::optional<FileEntryDto>> TreeEventStream::advance()
{
    while (!m_finished) {
        while (!m_lines.empty()) {
            const QByteArray line = std::move(m_lines.front());
            m_lines.pop_front();
            if (std::optional<FileEntryDto> entry = readLine(line))
                co_return entry;
        }
        // Checked after the queue is drained, so lines of the last chunk are still handed out.
        if (m_bodyEnded) {
            m_finished = true;
            if (!m_sawDone && !isCanceled(m_cancel))
                throw RemoteApiException(FileErrorCode::incompleteTree,
                    currentTranslations()->errors().directoryResponseIncomplete());
            break;
        }
        std::optional<QByteArray> chunk;
        try {
            chunk = co_await m_body->next();
        } catch (const PeerHttpError& error) {
            throw mapApiError(error);
        }
        if (chunk)
            m_pending += *chunk;
        else
            m_bodyEnded = true;
        splitLines(m_bodyEnded);
    }
    co_return std::nullopt;
}

QCoro::Task<void> TreeEventStream::close()
{
    m_finished = true;
    co_await m_body->close();
}

} // namespace wendaro
