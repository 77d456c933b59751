/*
 * Makes upload sources from paths. makeLocalPathUploadFile reads the file's status once in a
 * worker call, and the object then answers from the stored values. openRead goes back to the path,
 * so size() and modifiedMs() describe the file as it was when the source was made, not when its
 * bytes are read.
 */
#include "transfers/uploads/local_path_upload_file.h"

#include "core/async/file_work.h"
#include "core/files/mime_type.h"
#include "transfers/uploads/local_file_byte_stream.h"

#include <qcoro/qcorofuture.h>
#include <QFileInfo>
#include <QUuid>
#include <stdexcept>

namespace wendaro {
namespace {

struct FileStatus {
    qint64 size = 0;
    qint64 modifiedMs = 0;
};

} // namespace

LocalPathUploadFile::LocalPathUploadFile(
    QString id, QString path, QString name, qint64 size, std::optional<qint64> modifiedMs)
    : m_id(std::move(id))
    , m_path(std::move(path))
    , m_name(std::move(name))
    , m_size(size)
    , m_modifiedMs(modifiedMs)
{
}

std::optional<QString> LocalPathUploadFile::mimeType() const
{
    return mimeTypeForFileName(m_name);
}

std::unique_ptr<ByteStream> LocalPathUploadFile::openRead() const
{
    return std::make_unique<LocalFileByteStream>(m_path);
}

QCoro::Task<std::shared_ptr<LocalPathUploadFile>> makeLocalPathUploadFile(
    QString path, std::optional<QString> name)
{
    QFuture<FileStatus> reading = runFileWork([path] {
        const QFileInfo info(path);
        // The check passes for folders too; FileDropRegion asks isFile() before it calls this.
        if (!info.exists())
            throw std::runtime_error(QStringLiteral("Cannot read the status of %1").arg(path).toStdString());
        return FileStatus { info.size(), info.lastModified().toMSecsSinceEpoch() };
    });
    const FileStatus status = co_await reading;
    // A fresh id per call: the same path added twice gives two sources with different ids.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    co_return std::make_shared<LocalPathUploadFile>(
        id, path, name.value_or(QFileInfo(path).fileName()), status.size, status.modifiedMs);
}

} // namespace wendaro
