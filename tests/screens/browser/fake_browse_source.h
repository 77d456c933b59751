/*
 * Stands in for a file source whose listings a test answers by hand. Each roots() or list() call
 * adds a Request and suspends until the test calls answer() or fail() on it, so answers can arrive
 * late or out of order. Content reads, renames, deletes and new folders follow public switches
 * instead, and calls without a scripted result throw. Content can also be held back piece by piece
 * through a gate shared by the source and its streams.
 */
#pragma once

#include "core/async/completion_signal.h"
#include "core/files/file_source.h"
#include "transfers/api/remote_api_exception.h"

#include <deque>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

namespace wendaro::testing {

// A source whose roots and list requests wait until the test answers them, one by one, in
// any order; everything else is unused by the browser's listing.
class FakeBrowseSource : public FileSource {
public:
    // Shared by the suspended call and the test. It must be finished with the answer that fits its
    // kind: a listing for list(), a roots result for roots().
    struct Request {
        bool roots = false;
        QString rootId;
        QString relativePath;
        CancelTokenPtr cancel;
        CompletionSignal answered;
        std::optional<FileListDto> listing;
        std::optional<FileRootsResult> rootsAnswer;
        std::exception_ptr failure;

        // The value is stored before the signal completes, because the waiting call reads it as
        // soon as it resumes.
        void answer(FileListDto dto)
        {
            listing = std::move(dto);
            answered.complete();
        }
        void answer(FileRootsResult dto)
        {
            rootsAnswer = std::move(dto);
            answered.complete();
        }
        // A template so that the exception keeps its concrete type: make_exception_ptr stores the
        // static type it is given, and a base class parameter would slice it.
        template <class E> void fail(E error)
        {
            failure = std::make_exception_ptr(std::move(error));
            answered.complete();
        }
    };

    explicit FakeBrowseSource(bool local = false, QString name = QStringLiteral("Studio-PC"))
        : m_local(local)
        , m_name(std::move(name))
    {
    }

    std::vector<std::shared_ptr<Request>> requests;
    int opened = 0;

    std::shared_ptr<Request> last() const { return requests.empty() ? nullptr : requests.back(); }
    // Counts requests not yet answered or failed. Finished ones stay in `requests`, so its size is
    // the number made so far.
    int pending() const
    {
        int count = 0;
        for (const auto& request : requests)
            count += request->answered.isCompleted() ? 0 : 1;
        return count;
    }

    QString displayName() const override { return m_name; }
    bool isLocal() const override { return m_local; }
    DeviceType deviceType() const override { return m_local ? DeviceType::thisDevice : DeviceType::mac; }
    std::optional<Device> peerDevice() const override { return std::nullopt; }

    QCoro::Task<FileRootsResult> roots() override
    {
        // The coroutine keeps its own reference, so a test may clear `requests` while this call is
        // still waiting.
        auto request = std::make_shared<Request>();
        request->roots = true;
        requests.push_back(request);
        co_await request->answered;
        // The failure is looked at first; without one, `rootsAnswer` is dereferenced unchecked and
        // must have been set.
        if (request->failure)
            std::rethrow_exception(request->failure);
        co_return *request->rootsAnswer;
    }

    QCoro::Task<FileListDto> list(QString rootId, QString relativePath, CancelTokenPtr cancel) override
    {
        auto request = std::make_shared<Request>();
        request->rootId = rootId;
        request->relativePath = relativePath;
        // The token is only stored for the test to inspect. Cancelling it does not end the wait
        // below; the test still has to answer or fail the request.
        request->cancel = cancel;
        requests.push_back(request);
        co_await request->answered;
        if (request->failure)
            std::rethrow_exception(request->failure);
        co_return *request->listing;
    }

    QCoro::Task<std::unique_ptr<FileEntryStream>> tree(FileRootDto, FileEntryDto, CancelTokenPtr) override
    {
        // With no co_await or co_return in the body this is an ordinary function, so it throws at
        // the call itself and not when a task is awaited.
        throw std::logic_error("unused");
    }
    // Every file reads as these bytes when set; reading fails as unused otherwise, or with
    // `contentFailure` when that is set.
    std::optional<QByteArray> content;
    // Takes precedence over `content` when both are set.
    std::exception_ptr contentFailure;
    // When above 1, `content` comes in this many pieces, each once the test lets one more
    // through (letPieceThrough): a download that moves as the test says.
    int contentPieces = 1;
    void letPieceThrough()
    {
        // The new signal is put in place before the old one completes. In the other order, a
        // reader that resumes at once and asks for its next piece would find the completed signal
        // and run straight through. A call made while no reader is waiting is not saved up: the
        // next reader waits on the fresh signal.
        const std::shared_ptr<CompletionSignal> passed
            = std::exchange(m_pieceGate->next, std::make_shared<CompletionSignal>());
        passed->complete();
    }

    QCoro::Task<FileContentStream> readContent(
        FileRootDto, FileEntryDto, FileContentPurpose, CancelTokenPtr) override
    {
        if (contentFailure)
            std::rethrow_exception(contentFailure);
        if (!content)
            throw std::logic_error("unused");
        // The stream reports the full size up front in both cases, so progress can be worked out
        // while pieces are still held back.
        if (contentPieces > 1)
            co_return FileContentStream { std::make_unique<GatedPieces>(*content, contentPieces, m_pieceGate),
                content->size() };
        co_return FileContentStream { std::make_unique<OnePiece>(*content), content->size() };
    }
    // Renames and deletes succeed at once when set; they fail as unused otherwise.
    bool editsSucceed = false;

    QCoro::Task<FileEntryDto> rename(FileRootDto, FileEntryDto entry, QString newName) override
    {
        // This body is a coroutine, so the exception is kept in the task and reaches whoever
        // awaits it.
        if (!editsSucceed)
            throw std::logic_error("unused");
        const QString parent = entry.relativePath.section(QLatin1Char('/'), 0, -2);
        entry.relativePath = parent.isEmpty() ? newName : parent + QLatin1Char('/') + newName;
        entry.name = newName;
        co_return entry;
    }
    QCoro::Task<DeleteEntryResponseDto> deleteItem(FileRootDto, FileEntryDto, std::optional<QString>) override
    {
        if (!editsSucceed)
            throw std::logic_error("unused");
        co_return DeleteEntryResponseDto {};
    }
    // The host's answer to a new folder, when set.
    std::exception_ptr createFolderFailure;

    QCoro::Task<FileEntryDto> createFolderIn(FileRootDto, QString, QString) override
    {
        // Like tree(), this is no coroutine: the failure leaves the call directly. There is no
        // setting that makes a new folder succeed.
        if (createFolderFailure)
            std::rethrow_exception(createFolderFailure);
        throw std::logic_error("unused");
    }
    QCoro::Task<PrepareUploadResponseDto> prepareUpload(FileRootDto, QString, QList<UploadFileMetadataDto>,
        QMap<QString, UploadConflictPolicy>, std::optional<QString>) override
    {
        throw std::logic_error("unused");
    }
    QCoro::Task<FileEntryDto> uploadFile(QString, QString, QString, QString, qint64,
        std::unique_ptr<ByteStream>, UploadProgressCallback, CancelTokenPtr) override
    {
        throw std::logic_error("unused");
    }
    // Cancelling an upload and recording a download succeed without leaving a trace, so code that
    // does them on the side does not fail.
    QCoro::Task<void> cancelUpload(QString) override { co_return; }
    QCoro::Task<void> recordDownload(FileRootDto, FileEntryDto) override { co_return; }
    // Where each save was recorded to, in order.
    QStringList recordedSaves;
    QCoro::Task<void> recordSave(FileRootDto, FileEntryDto, QString target) override
    {
        recordedSaves.append(target);
        co_return;
    }
    QCoro::Task<void> openLocal(FileRootDto, FileEntryDto) override
    {
        ++opened;
        co_return;
    }

private:
    class OnePiece : public ByteStream {
    public:
        explicit OnePiece(QByteArray bytes)
            : m_bytes(std::move(bytes))
        {
        }
        QCoro::Task<std::optional<QByteArray>> next() override
        {
            // Moving from an optional leaves it engaged, so it is reset by hand. Without that, the
            // second call would return an empty piece instead of the nullopt that ends the stream.
            std::optional<QByteArray> piece = std::move(m_bytes);
            m_bytes.reset();
            co_return piece;
        }
        QCoro::Task<void> close() override { co_return; }

    private:
        std::optional<QByteArray> m_bytes;
    };

    // Held by shared pointer, so a stream may outlive the source. Streams of one source share it,
    // and one letPieceThrough() releases each reader waiting at that moment.
    struct PieceGate {
        std::shared_ptr<CompletionSignal> next = std::make_shared<CompletionSignal>();
    };
    class GatedPieces : public ByteStream {
    public:
        // The size is read from the member because the parameter has already been moved from,
        // which relies on `m_bytes` being declared first. Division rounds down: 8 bytes in 2
        // pieces gives 4 each, while 10 in 3 gives 3, 3, 3 and a last 1. The minimum of 1 keeps
        // short content from yielding empty pieces that never advance.
        GatedPieces(QByteArray bytes, int pieces, std::shared_ptr<PieceGate> gate)
            : m_bytes(std::move(bytes))
            , m_pieceSize(std::max<qsizetype>(1, m_bytes.size() / pieces))
            , m_gate(std::move(gate))
        {
        }
        QCoro::Task<std::optional<QByteArray>> next() override
        {
            // Checked before the gate, so the end of the stream needs no extra letPieceThrough().
            if (m_at >= m_bytes.size())
                co_return std::nullopt;
            // Keeps the signal alive during the wait, since letPieceThrough() replaces `next` in
            // the gate.
            const std::shared_ptr<CompletionSignal> passed = m_gate->next;
            co_await *passed;
            const QByteArray piece = m_bytes.mid(m_at, m_pieceSize);
            m_at += piece.size();
            co_return piece;
        }
        QCoro::Task<void> close() override { co_return; }

    private:
        QByteArray m_bytes;
        qsizetype m_pieceSize;
        std::shared_ptr<PieceGate> m_gate;
        qsizetype m_at = 0;
    };

    std::shared_ptr<PieceGate> m_pieceGate = std::make_shared<PieceGate>();
    bool m_local;
    QString m_name;
};

// Name and extension come from the path: "docs/a.tar.gz" gives "a.tar.gz" and "gz". The check for
// a dot is needed because section() returns the whole string when the separator is missing, which
// would make "README" its own extension.
inline FileEntryDto fileEntry(const QString& rootId, const QString& path, std::optional<qint64> size = 10,
    std::optional<qint64> modified = std::nullopt)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    const QString extension
        = name.contains(QLatin1Char('.')) ? name.section(QLatin1Char('.'), -1) : QString();
    return FileEntryDto(rootId, path, name, FileEntryKind::file, extension, size, modified, std::nullopt);
}

// Folders carry neither a size nor an extension.
inline FileEntryDto folderEntry(
    const QString& rootId, const QString& path, std::optional<qint64> modified = std::nullopt)
{
    return FileEntryDto(rootId, path, path.section(QLatin1Char('/'), -1), FileEntryKind::directory, QString(),
        std::nullopt, modified, std::nullopt);
}

} // namespace wendaro::testing
