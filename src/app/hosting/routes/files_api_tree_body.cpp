#include "hosting/routes/files_api_tree_body.h"

#include "core/files/file_error_code.h"
#include "core/records/files_api/file_tree_event_dto.h"
#include "hosting/files/file_host_error.h"

namespace wendaro {

namespace {

// At most this much of what the walk has already found goes out in one chunk; the walk is
// never waited for to fill one.
constexpr qsizetype kTreeChunkBytes = 32 * 1024;

QByteArray eventLine(const FileTreeEventDto& event)
{
    return toJsonText(event) + '\n';
}

QByteArray errorLine(const QString& code, const QString& message)
{
    return eventLine(FileTreeEventDto { QStringLiteral("error"), std::nullopt, code, message });
}

} // namespace

FilesApiTreeBody::FilesApiTreeBody(std::unique_ptr<TreeWalk> walk)
    : m_walk(std::move(walk))
{
}

QCoro::Task<std::optional<QByteArray>> FilesApiTreeBody::next()
{
    if (m_ended) {
        co_return std::nullopt;
    }
    QByteArray chunk;
    try {
        // The first line is waited for; after it, only files the walk holds ready join it, so
        // each line leaves as soon as its file is found.
        for (bool first = true; first || (chunk.size() < kTreeChunkBytes && m_walk->hasReadyFile());
             first = false) {
            std::optional<FileEntryDto> file = co_await m_walk->next();
            if (m_finished) {
                // The answer ended while the walk read on: nothing more is sent.
                co_return std::nullopt;
            }
            if (!file) {
                chunk += eventLine(
                    FileTreeEventDto { QStringLiteral("done"), std::nullopt, std::nullopt, std::nullopt });
                m_ended = true;
                break;
            }
            chunk += eventLine(
                FileTreeEventDto { QStringLiteral("file"), std::move(*file), std::nullopt, std::nullopt });
        }
    } catch (const FileHostError& error) {
        chunk += errorLine(error.code(), QStringLiteral("Directory is unavailable"));
        m_ended = true;
    } catch (...) {
        chunk += errorLine(
            fileErrorCodeName(FileErrorCode::treeFailed), QStringLiteral("Directory enumeration failed"));
        m_ended = true;
    }
    if (m_finished) {
        co_return std::nullopt;
    }
    co_return chunk;
}

void FilesApiTreeBody::finish(bool)
{
    m_ended = true;
    m_finished = true;
    // The peer is gone or the body is over: the walk reads no further folder. A read of it
    // may still be suspended at this point; it ends with nothing once it resumes, and the
    // root access ends at the latest when the answer drops this body.
    m_walk->stop();
}

} // namespace wendaro
