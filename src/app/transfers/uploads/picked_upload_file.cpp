/*
 * Turns picker results into upload sources. Making one reads the modification time, where there is
 * a path, and then asks the picked file for its length. Both are stored, while name, type and
 * local path are worked out from the picked file at each call.
 */
#include "transfers/uploads/picked_upload_file.h"

#include "core/async/file_work.h"
#include "core/files/mime_type.h"

#include <qcoro/qcorofuture.h>
#include <QFileInfo>
#include <QUuid>
#include <vector>

namespace wendaro {

PickedUploadFile::PickedUploadFile(
    QString id, PickedFilePtr picked, qint64 size, std::optional<qint64> modifiedMs)
    : m_id(std::move(id))
    , m_picked(std::move(picked))
    , m_size(size)
    , m_modifiedMs(modifiedMs)
{
}

QString PickedUploadFile::name() const
{
    const QString path = m_picked->path();
    // For "/a/b.txt" the last slash is at 2, so the name starts at 3: "b.txt". Without a slash
    // lastIndexOf gives -1, and the whole path is the name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

std::optional<QString> PickedUploadFile::mimeType() const
{
    if (std::optional<QString> own = m_picked->mimeType(); own && !own->isEmpty())
        return own;
    return mimeTypeForFileName(name());
}

std::optional<QString> PickedUploadFile::localFile() const
{
    const QString path = m_picked->path();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

QCoro::Task<std::shared_ptr<PickedUploadFile>> makePickedUploadFile(PickedFilePtr picked)
{
    std::optional<qint64> modifiedMs;
    const QString path = picked->path();
    if (!path.isEmpty()) {
        QFuture<std::optional<qint64>> reading = runFileWork([path]() -> std::optional<qint64> {
            const QFileInfo info(path);
            if (!info.exists())
                return std::nullopt;
            return info.lastModified().toMSecsSinceEpoch();
        });
        modifiedMs = co_await reading;
    }
    // Unlike a missing status, a failing length() makes the whole call fail.
    const qint64 size = co_await picked->length();
    co_return std::make_shared<PickedUploadFile>(
        QUuid::createUuid().toString(QUuid::WithoutBraces), std::move(picked), size, modifiedMs);
}

QCoro::Task<QList<UploadSourceFilePtr>> makePickedUploadFiles(QList<PickedFilePtr> picked)
{
    std::vector<QCoro::Task<std::shared_ptr<PickedUploadFile>>> making;
    // QCoro tasks start when called, so work on every file has begun before the first await below;
    // awaiting in list order keeps the picked order, and one failure fails the whole list.
    for (const PickedFilePtr& file : picked)
        making.push_back(makePickedUploadFile(file));
    QList<UploadSourceFilePtr> files;
    for (auto& task : making) {
        std::shared_ptr<PickedUploadFile> made = co_await std::move(task);
        files.append(made);
    }
    co_return files;
}

} // namespace wendaro
