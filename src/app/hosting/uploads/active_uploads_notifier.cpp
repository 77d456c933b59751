/*
 * Keeps the picture of running uploads that observers see. Each change copies the current map,
 * edits the copy and hands it to setState, so observers never meet a half-made change. The changes
 * to a single file go through one shared update that looks up session and file, applies a function
 * to the file's record and ignores ids that are unknown.
 */
#include "hosting/uploads/active_uploads_notifier.h"

#include <algorithm>

namespace wendaro {

namespace {

// std::clamp needs an upper bound that is not below the lower one, so a negative size counts as 0.
// A count of 130 for a size of 100 gives 100.
qint64 clampToSize(qint64 count, qint64 size)
{
    return std::clamp<qint64>(count, 0, std::max<qint64>(size, 0));
}

} // namespace

void ActiveUploadsNotifier::addActiveUpload(
    const QList<ActiveUploadFile>& files, const Device& sender, const QString& sessionId)
{
    QMap<QString, ActiveUpload> next = state();
    // An entry with the same id is replaced, and its start time is empty until a file begins to
    // arrive.
    next.insert(sessionId, ActiveUpload { sessionId, sender, files, std::nullopt });
    setState(std::move(next));
}

void ActiveUploadsNotifier::addActiveUploadFiles(
    const QString& sessionId, const QList<ActiveUploadFile>& files)
{
    // The session is looked up first because operator[] below would create an entry for an unknown
    // id.
    if (files.isEmpty() || !state().contains(sessionId)) {
        return;
    }
    QMap<QString, ActiveUpload> next = state();
    ActiveUpload& upload = next[sessionId];
    for (const ActiveUploadFile& file : files) {
        if (const qsizetype index = upload.indexOfFile(file.fileId); index >= 0) {
            upload.files[index] = file;
        } else {
            upload.files.append(file);
        }
    }
    setState(std::move(next));
}

void ActiveUploadsNotifier::updateActiveUploadFile(const QString& sessionId, const QString& fileId,
    const FileTransform& transform, std::optional<qint64> startedAt)
{
    const auto found = state().constFind(sessionId);
    if (found == state().constEnd()) {
        return;
    }
    const qsizetype index = found->indexOfFile(fileId);
    if (index < 0) {
        return;
    }
    QMap<QString, ActiveUpload> next = state();
    ActiveUpload& upload = next[sessionId];
    upload.files[index] = transform(upload.files[index]);
    // Without a start time the one already stored stays, so progress, completion and failure do
    // not touch it.
    if (startedAt) {
        upload.startedAt = startedAt;
    }
    setState(std::move(next));
}

// The receiver passes the session's one start time for each file, so a later file writes the same
// value again.
void ActiveUploadsNotifier::markUploadReceiving(
    const QString& fileId, const QString& sessionId, qint64 startedAtMs)
{
    updateActiveUploadFile(
        sessionId, fileId,
        [](const ActiveUploadFile& file) {
            return file.with(&ActiveUploadFile::status, ActiveUploadFileStatus::receiving);
        },
        startedAtMs);
}

void ActiveUploadsNotifier::setUploadProgress(
    const QString& sessionId, const QString& fileId, qint64 receivedBytes)
{
    updateActiveUploadFile(sessionId, fileId, [receivedBytes](const ActiveUploadFile& file) {
        return file.with(&ActiveUploadFile::receivedBytes, clampToSize(receivedBytes, file.size));
    });
}

void ActiveUploadsNotifier::markUploadCompleted(const QString& fileId, const QString& sessionId)
{
    updateActiveUploadFile(sessionId, fileId, [](const ActiveUploadFile& file) {
        // Sets the count to the full size, whatever the last progress report said.
        return file.with(&ActiveUploadFile::status, ActiveUploadFileStatus::completed)
            .with(&ActiveUploadFile::receivedBytes, file.size);
    });
}

void ActiveUploadsNotifier::markUploadFailed(
    const QString& fileId, qint64 receivedBytes, const QString& sessionId)
{
    updateActiveUploadFile(sessionId, fileId, [receivedBytes](const ActiveUploadFile& file) {
        // The count can exceed the size when the sender delivered too much, hence the limit here
        // too.
        return file.with(&ActiveUploadFile::status, ActiveUploadFileStatus::failed)
            .with(&ActiveUploadFile::receivedBytes, clampToSize(receivedBytes, file.size));
    });
}

void ActiveUploadsNotifier::removeActiveUpload(const QString& sessionId)
{
    if (!state().contains(sessionId)) {
        return;
    }
    QMap<QString, ActiveUpload> next = state();
    next.remove(sessionId);
    setState(std::move(next));
}

void ActiveUploadsNotifier::clearActiveUploads()
{
    if (!state().isEmpty()) {
        setState({});
    }
}

} // namespace wendaro
