#include "hosting/routes/files_api_tree_body.h"

#include "core/files/file_error_code.h"
#include "core/records/files_api/file_tree_event_dto.h"
#include "hosting/files/file_host_error.h"

namespace wendaro {

namespace {

// Lines are gathered up to this size per chunk, so a large tree is not sent line by line.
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
        while (chunk.size() < kTreeChunkBytes) {
            std::optional<FileEntryDto> file = co_await m_walk->next();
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
    co_return chunk;
}

void FilesApiTreeBody::finish(bool)
{
    // The walk's root access ends when the answer drops this body; a read may still be
    // suspended inside the walk at this point.
    m_ended = true;
}

} // namespace wendaro
