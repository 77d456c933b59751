#pragma once

#include "transfers/uploads/upload_source_file.h"

#include <optional>
#include <qcoro/qcorotask.h>

namespace wendaro {

// An upload source over a file given by its path (dropped files, library assets).
class LocalPathUploadFile : public UploadSourceFile {
public:
    LocalPathUploadFile(
        QString id, QString path, QString name, qint64 size, std::optional<qint64> modifiedMs);

    QString id() const override { return m_id; }
    QString name() const override { return m_name; }
    qint64 size() const override { return m_size; }
    std::optional<QString> mimeType() const override;
    std::optional<qint64> modifiedMs() const override { return m_modifiedMs; }
    std::unique_ptr<ByteStream> openRead() const override;
    std::optional<QString> localFile() const override { return m_path; }
    QCoro::Task<void> release() override { co_return; }

    const QString& path() const { return m_path; }

private:
    QString m_id;
    QString m_path;
    QString m_name;
    qint64 m_size;
    std::optional<qint64> m_modifiedMs;
};

// Reads the file's size and modification time; a file that cannot be read fails. The name
// is the given one, even when empty, else the path's base name.
QCoro::Task<std::shared_ptr<LocalPathUploadFile>> makeLocalPathUploadFile(
    QString path, std::optional<QString> name = std::nullopt);

} // namespace wendaro
