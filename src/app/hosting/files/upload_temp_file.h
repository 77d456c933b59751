#pragma once

#include "hosting/files/file_descriptor.h"
#include "hosting/files/file_host_error.h"
#include "hosting/files/file_host_service.h"
#include "hosting/files/upload_target.h"

#include <memory>
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>

namespace wendaro {

// A write, flush or close of an upload's temporary file failed in the file system. It
// carries the code of the OS error table, as any host file operation would, and stays a
// file-system failure for whoever must tell one apart ("write-failed" for an error the table
// does not name).
class UploadWriteError : public FileHostError {
public:
    using FileHostError::FileHostError;
};

// The temporary file of an upload opened for writing its bytes. It is reached through the
// target folder's descriptors from the root, so a folder swapped for a link since the
// preparation cannot lead the bytes outside the root. Write failures throw UploadWriteError
// by the OS error table ("insufficient-space" for a full disk, ...). The folder stays open
// as long as the writer, so that the file can still be removed once that folder, or the
// shared folder above it, has been renamed or moved: its path would then miss it.
//
// The bytes go to the disk on the file workers while the next ones arrive: gathered into
// blocks, one block written at a time and in order, and pushed towards the disk every few
// MiB, so that the flush of the commit has little left to do. A failed write is reported by
// the next call. Every path out of a writer awaits finish() or close(), so no write of it is
// still running when its file is removed or opened again.
class UploadTempFile {
public:
    // Truncates the file. "session-invalid" when it is gone or is not the receiver's own;
    // the path errors of the folder as usual.
    static QCoro::Task<UploadTempFile> open(
        const FileHostService& service, const QString& rootRealPath, const UploadTarget& target);

    UploadTempFile(UploadTempFile&&) noexcept = default;
    UploadTempFile& operator=(UploadTempFile&&) noexcept = default;
    ~UploadTempFile();

    QCoro::Task<void> write(QByteArray chunk);
    // Writes what is left and closes the file. The data's flush to the disk is the commit's.
    QCoro::Task<void> finish();
    // Waits for the write under way and closes the file, ignoring any failure.
    QCoro::Task<void> close();
    bool isOpen() const;
    // Closes the file and deletes it through the folder it was opened in, wherever that
    // folder is now; only while its name there still holds this very file. Never fails.
    QCoro::Task<void> remove();

private:
    struct State;

    explicit UploadTempFile(std::shared_ptr<State> state);
    QCoro::Task<void> awaitWriteUnderWay();

    std::shared_ptr<State> m_state;
    QList<QByteArray> m_block;
    qsizetype m_blockBytes = 0;
    QFuture<void> m_underWay;
};

} // namespace wendaro
