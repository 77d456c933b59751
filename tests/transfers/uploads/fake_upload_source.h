/*
 * Plays the receiving host and the picked files so that an upload queue can run without disk or
 * network. A prepare call is noted first, may then wait at a gate, and is answered by the handler
 * or with made-up tokens; a content upload is noted too and then runs the configured behaviour or
 * succeeds at once. Settings and recordings are plain public members without locking, so a test
 * sets them before the call they should affect and reads them after it. The folder and content
 * reading calls return empty results.
 */
#pragma once

// An in-memory upload target and in-memory source files for the queue's tests: every call
// is recorded, prepare answers come from a handler, and a content upload can be held until
// the test lets it go or its token is cancelled.

#include "core/files/file_source.h"
#include "transfers/api/remote_api_exception.h"
#include "transfers/uploads/upload_source_file.h"

#include <functional>
#include <qcoro/qcorosignal.h>
#include <QObject>
#include <QUuid>

namespace wendaro::testing {

class MemoryUploadFile : public UploadSourceFile {
public:
    MemoryUploadFile(QString name, qint64 size)
        : m_id(QUuid::createUuid().toString(QUuid::WithoutBraces))
        , m_name(std::move(name))
        , m_size(size)
    {
    }
    QString id() const override { return m_id; }
    QString name() const override { return m_name; }
    qint64 size() const override { return m_size; }
    std::optional<QString> mimeType() const override { return std::nullopt; }
    std::optional<qint64> modifiedMs() const override { return 1000; }
    // There is no content behind the file. That works here because uploadFile below drops its
    // stream argument without reading it and takes the size from its own parameter.
    std::unique_ptr<ByteStream> openRead() const override { return nullptr; }
    std::optional<QString> localFile() const override { return std::nullopt; }
    QCoro::Task<void> release() override
    {
        // A counter rather than a flag, so a test can tell a file released twice (2) from one
        // released once (1) or still held (0).
        ++released;
        co_return;
    }
    int released = 0;

private:
    QString m_id;
    QString m_name;
    qint64 m_size;
};

// Holds calls until opened (a token whose cancel opens it).
using Gate = CancelToken;

class FakeUploadSource : public FileSource {
public:
    // A copy of what one prepareUpload call was given. An empty sessionId means the caller asked
    // for a new session rather than joining one.
    struct Prepare {
        QStringList fileIds;
        QMap<QString, UploadConflictPolicy> policies;
        std::optional<QString> sessionId;
    };
    // What one content upload does: answer, throw, or wait for the gate or its token.
    using UploadBehaviour = std::function<QCoro::Task<FileEntryDto>(
        const QString& fileId, UploadProgressCallback progress, CancelTokenPtr cancel)>;

    QString displayName() const override { return QStringLiteral("Host"); }
    bool isLocal() const override { return false; }
    DeviceType deviceType() const override { return DeviceType::linux; }
    std::optional<Device> peerDevice() const override { return std::nullopt; }
    QCoro::Task<FileRootsResult> roots() override { co_return FileRootsResult {}; }
    QCoro::Task<FileListDto> list(QString, QString, CancelTokenPtr) override { co_return FileListDto {}; }
    QCoro::Task<std::unique_ptr<FileEntryStream>> tree(FileRootDto, FileEntryDto, CancelTokenPtr) override
    {
        co_return std::unique_ptr<FileEntryStream> {};
    }
    QCoro::Task<FileContentStream> readContent(
        FileRootDto, FileEntryDto, FileContentPurpose, CancelTokenPtr) override
    {
        co_return FileContentStream {};
    }
    QCoro::Task<FileEntryDto> rename(FileRootDto, FileEntryDto entry, QString newName) override
    {
        // Noted before the failure is thrown, so renames counts attempts, including those that
        // fail.
        renames.append(newName);
        if (renameFailure)
            std::rethrow_exception(renameFailure);
        entry.name = newName;
        co_return entry;
    }
    QCoro::Task<DeleteEntryResponseDto> deleteItem(
        FileRootDto, FileEntryDto entry, std::optional<QString> permanentRetryToken) override
    {
        // A delete without a token is noted as "<trash>", one with a token by the token itself.
        // With trashUnavailable set, the first try therefore notes "<trash>" and throws an answer
        // carrying "host-token"; repeating it with that token notes "host-token" and succeeds. A
        // set deleteFailure wins over both.
        deletes.append(permanentRetryToken.value_or(QStringLiteral("<trash>")));
        if (deleteFailure)
            std::rethrow_exception(deleteFailure);
        if (!permanentRetryToken && trashUnavailable)
            throw RemoteApiException(QStringLiteral("trash-unavailable"), QStringLiteral("No trash"),
                JsonValue::parse(R"({"permanentRetryToken":"host-token"})").value());
        co_return DeleteEntryResponseDto { entry.relativePath, QStringLiteral("permanent") };
    }
    QCoro::Task<FileEntryDto> createFolderIn(FileRootDto, QString, QString) override
    {
        co_return FileEntryDto {};
    }
    QCoro::Task<PrepareUploadResponseDto> prepareUpload(FileRootDto, QString,
        QList<UploadFileMetadataDto> files, QMap<QString, UploadConflictPolicy> policies,
        std::optional<QString> sessionId) override
    {
        Prepare call;
        for (const UploadFileMetadataDto& file : files)
            call.fileIds.append(file.id);
        call.policies = policies;
        call.sessionId = sessionId;
        // Stored before the gate, so a test can wait for prepares to grow and know that the call
        // is now being held.
        prepares.append(call);
        // The state is checked before waiting because a gate opened earlier has already sent its
        // signal, and waiting for it then would never end.
        if (prepareGate && !prepareGate->isCanceled())
            co_await qCoro(prepareGate.get(), &CancelToken::canceled);
        if (onPrepare)
            co_return onPrepare(call);
        PrepareUploadResponseDto answer;
        // A call that joins a session gets the same id back. Otherwise the id is built from the
        // number of calls noted so far, so a first call without a session is answered with
        // "session-1".
        answer.sessionId = sessionId.value_or(QStringLiteral("session-%1").arg(prepares.size()));
        for (const QString& id : call.fileIds)
            answer.files.insert(
                id, PreparedUploadFileDto { QStringLiteral("token-") + id, id + QStringLiteral(".bin") });
        co_return answer;
    }
    QCoro::Task<FileEntryDto> uploadFile(QString sessionId, QString fileId, QString token,
        QString contentType, qint64 size, std::unique_ptr<ByteStream>, UploadProgressCallback onProgress,
        CancelTokenPtr cancel) override
    {
        uploads.append(fileId);
        Q_UNUSED(sessionId);
        Q_UNUSED(token);
        Q_UNUSED(contentType);
        if (behaviour) {
            // A lambda coroutine reaches its captures through the function object stored in
            // behaviour. Replacing that member while an upload is still suspended inside it would
            // leave the coroutine with destroyed captures, so change it between runs.
            auto running = behaviour(fileId, onProgress, cancel);
            const FileEntryDto entry = co_await running;
            co_return entry;
        }
        // Without a behaviour the upload goes straight to its full size in one progress call,
        // which for an empty file is 0 of 0.
        if (onProgress)
            onProgress(size, size);
        co_return FileEntryDto(QStringLiteral("root"), fileId, fileId, FileEntryKind::file, QString(), size);
    }
    QCoro::Task<void> cancelUpload(QString sessionId) override
    {
        canceledSessions.append(sessionId);
        co_return;
    }
    QCoro::Task<void> recordDownload(FileRootDto, FileEntryDto) override { co_return; }
    QCoro::Task<void> recordSave(FileRootDto, FileEntryDto, QString) override { co_return; }
    QCoro::Task<void> openLocal(FileRootDto, FileEntryDto) override { co_return; }

    QList<Prepare> prepares;
    // When set, it replaces the default answer completely and may throw to make the prepare fail.
    std::function<PrepareUploadResponseDto(const Prepare&)> onPrepare;
    std::shared_ptr<Gate> prepareGate;
    UploadBehaviour behaviour;
    QStringList uploads;
    QStringList canceledSessions;
    QStringList renames;
    std::exception_ptr renameFailure; // rename throws it after noting the call
    QStringList deletes;
    bool trashUnavailable = false;
    std::exception_ptr deleteFailure; // thrown by every delete when set
};

// Waits until the token is cancelled, then fails as the remote client does for an abort.
inline QCoro::Task<FileEntryDto> holdUntilCanceled(CancelTokenPtr cancel)
{
    // A token cancelled before the call skips the wait and fails right away.
    if (!cancel->isCanceled())
        co_await qCoro(cancel.get(), &CancelToken::canceled);
    throw RemoteApiException(QStringLiteral("network-error"), QStringLiteral("Canceled"), JsonValue::object(),
        PeerFailure::canceled);
}

} // namespace wendaro::testing
