/*
 * Implements a FileSource in memory whose answers a test writes beforehand, so download code runs
 * without a network or another device. A content request picks one scripted answer and wraps it in
 * a byte stream, while a folder request wraps treeFiles in an entry stream. Both streams point
 * back to the source, which must outlive them. Held streams wait at a shared gate until release()
 * is called or their request is canceled. Operations that return roots, listings or upload results
 * throw, so unexpected use shows up at once.
 */
#pragma once

#include "core/async/completion_signal.h"
#include "core/files/file_source.h"
#include "transfers/api/remote_api_exception.h"
#include "transfers/clients/peer_http_error.h"

#include <deque>
#include <functional>
#include <QCoro/QCoroSignal>
#include <QStringList>
#include <stdexcept>

namespace wendaro::testing {

// What one content request of the fake source answers.
struct FakeContent {
    // Covers the common answers in one brace list. The two exception fields below are not
    // parameters and have to be set afterwards.
    FakeContent(QList<QByteArray> chunks = {}, std::optional<qint64> length = std::nullopt,
        std::optional<QString> failWithCode = std::nullopt, bool held = false)
        : chunks(std::move(chunks))
        , length(length)
        , failWithCode(std::move(failWithCode))
        , held(held)
    {
    }

    QList<QByteArray> chunks;
    // Passed on as given and never compared with the chunks, so a test can announce 10 bytes and
    // deliver 4, or leave the length unknown.
    std::optional<qint64> length;
    std::optional<QString> failWithCode; // the request fails with this RemoteApiException code
    bool held = false; // each chunk waits while the source is holding, unless canceled
    // Thrown by the request itself, or by the stream once its chunks are given out.
    std::optional<RemoteApiException> requestFailure;
    // The stream fails as the HTTP client does, with a PeerHttpError.
    std::exception_ptr streamFailure;
};

// A source whose content requests answer from a script, one entry per request in order
// (the last repeats); chunks of a held answer wait until the test releases them.
class FakeDownloadSource : public FileSource {
public:
    DeviceType type = DeviceType::mac;
    bool local = false;
    // Filling this replaces the fallback answer completely, because the last entry is never
    // removed.
    std::deque<FakeContent> script;
    FakeContent fallback { { QByteArray("data") }, 4 };
    QList<FileEntryDto> treeFiles;
    std::optional<QString> treeFailure;
    // Read from the source on every step of a tree, so a change also reaches a stream that is
    // already open.
    bool treeHeld = false;
    // Counts requests that go on to fail as well.
    int requests = 0;
    // Called as each content request arrives.
    std::function<void()> onRequest;
    QStringList recordedDownloads;
    QStringList recordedSaves;
    bool historyFails = false; // recordSave throws after noting the call
    std::exception_ptr openFailure; // openLocal throws it
    // Held answers and held trees wait while this is set.
    bool holding = true;

    // Waiting streams notice this at their next look at the flag, within about 20 ms. The flag
    // stays down, so later held answers pass straight through until a test sets holding again.
    void release() { holding = false; }

    QString displayName() const override { return QStringLiteral("Fake"); }
    bool isLocal() const override { return local; }
    DeviceType deviceType() const override { return type; }
    std::optional<Device> peerDevice() const override { return std::nullopt; }
    // Without a co_return or co_await this is no coroutine, so it throws at the call itself and
    // not when the task is awaited. The other "unused" members behave the same way.
    QCoro::Task<FileRootsResult> roots() override { throw std::logic_error("unused"); }
    QCoro::Task<FileListDto> list(QString, QString, CancelTokenPtr) override
    {
        throw std::logic_error("unused");
    }

    QCoro::Task<std::unique_ptr<FileEntryStream>> tree(
        FileRootDto, FileEntryDto, CancelTokenPtr cancel) override
    {
        co_return std::make_unique<Tree>(*this, cancel);
    }

    QCoro::Task<FileContentStream> readContent(
        FileRootDto, FileEntryDto, FileContentPurpose, CancelTokenPtr cancel) override
    {
        ++requests;
        // Runs after counting but before the script is read, so the callback can still change the
        // answer to this very request.
        if (onRequest)
            onRequest();
        FakeContent answer = fallback;
        if (!script.empty()) {
            answer = script.front();
            // With two entries, request 1 takes the first, and request 2 and all later ones get
            // the second.
            if (script.size() > 1)
                script.pop_front();
        }
        // Checked before failWithCode, so it wins when both are set. Either way no stream is
        // handed out, and the caller meets the error when it awaits the task.
        if (answer.requestFailure)
            throw *answer.requestFailure;
        if (answer.failWithCode)
            throw RemoteApiException(*answer.failWithCode, QStringLiteral("scripted"));
        // The stream gets its own copy of the answer, so a repeated entry starts again with all
        // its chunks.
        co_return FileContentStream { std::make_unique<Chunks>(*this, answer, cancel), answer.length };
    }

    QCoro::Task<FileEntryDto> rename(FileRootDto, FileEntryDto, QString) override
    {
        throw std::logic_error("unused");
    }
    QCoro::Task<DeleteEntryResponseDto> deleteItem(FileRootDto, FileEntryDto, std::optional<QString>) override
    {
        throw std::logic_error("unused");
    }
    QCoro::Task<FileEntryDto> createFolderIn(FileRootDto, QString, QString) override
    {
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
    // Succeeds without doing anything, unlike the other upload calls.
    QCoro::Task<void> cancelUpload(QString) override { co_return; }
    QCoro::Task<void> recordDownload(FileRootDto, FileEntryDto entry) override
    {
        recordedDownloads.append(entry.relativePath);
        co_return;
    }
    QCoro::Task<void> recordSave(FileRootDto, FileEntryDto entry, QString localPath) override
    {
        // Noted before the failure below, so a test can count attempts even when the history is
        // broken.
        recordedSaves.append(entry.relativePath + QStringLiteral(" -> ") + localPath);
        if (historyFails)
            throw std::runtime_error("history store unavailable");
        co_return;
    }
    QCoro::Task<void> openLocal(FileRootDto, FileEntryDto) override
    {
        // With no failure set the call succeeds and leaves no record of the entry.
        if (openFailure)
            std::rethrow_exception(openFailure);
        co_return;
    }

private:
    // Waits for the gate unless the request is canceled first; a canceled request throws
    // as the HTTP client does.
    static QCoro::Task<void> waitForGate(FakeDownloadSource& source, CancelTokenPtr cancel)
    {
        // Looks again after every wake-up, because a wake-up may only mean that the wait timed
        // out.
        while (source.holding && !isCanceled(cancel)) {
            // The signal only gives the wait something to attach to. Nothing here renames either
            // object, so it is the 20 ms limit that brings the loop round; a request without a
            // token waits on the source's own object.
            QObject* watched = cancel ? static_cast<QObject*>(cancel.get()) : &source.m_ticker;
            auto tick = qCoro(watched, &QObject::objectNameChanged, std::chrono::milliseconds(20));
            co_await tick;
        }
        // Also checked when the gate was already open, so a canceled request throws even after
        // release().
        if (isCanceled(cancel))
            throw RemoteApiException(QStringLiteral("network-error"), *cancel->reason());
    }

    // Gives out one chunk per call and uses up its private copy of the answer.
    class Chunks : public ByteStream {
    public:
        Chunks(FakeDownloadSource& source, FakeContent content, CancelTokenPtr cancel)
            : m_source(source)
            , m_content(std::move(content))
            , m_cancel(std::move(cancel))
        {
        }
        QCoro::Task<std::optional<QByteArray>> next() override
        {
            // Tested on every call, so the end of the stream and a final failure are held back
            // too, not just the chunks.
            if (m_content.held) {
                auto wait = waitForGate(m_source, m_cancel);
                co_await wait;
            }
            // The failure comes only after the data: one chunk plus a streamFailure gives the
            // chunk on the first call and throws on the second.
            if (m_content.chunks.isEmpty()) {
                if (m_content.streamFailure)
                    std::rethrow_exception(m_content.streamFailure);
                co_return std::nullopt;
            }
            co_return m_content.chunks.takeFirst();
        }
        QCoro::Task<void> close() override { co_return; }

    private:
        FakeDownloadSource& m_source;
        FakeContent m_content;
        CancelTokenPtr m_cancel;
    };

    // Copies the file list when it is created, so later changes to treeFiles do not reach an open
    // stream.
    class Tree : public FileEntryStream {
    public:
        Tree(FakeDownloadSource& source, CancelTokenPtr cancel)
            : m_source(source)
            , m_cancel(std::move(cancel))
            , m_files(source.treeFiles)
        {
        }
        QCoro::Task<std::optional<FileEntryDto>> next() override
        {
            if (m_source.treeHeld) {
                auto wait = waitForGate(m_source, m_cancel);
                co_await wait;
            }
            if (m_files.isEmpty()) {
                // Thrown after the last file, in place of the normal end. It is read from the
                // source at that moment, so a test can set it while the tree is being read.
                if (m_source.treeFailure)
                    throw RemoteApiException(*m_source.treeFailure, QStringLiteral("tree failed"));
                co_return std::nullopt;
            }
            co_return m_files.takeFirst();
        }
        QCoro::Task<void> close() override { co_return; }

    private:
        FakeDownloadSource& m_source;
        CancelTokenPtr m_cancel;
        QList<FileEntryDto> m_files;
    };

    // Something to wait on for requests that carry no cancel token.
    QObject m_ticker;
};

} // namespace wendaro::testing
