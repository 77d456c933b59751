#pragma once

#include "transfers/uploads/picked_file.h"
#include "transfers/uploads/upload_source_file.h"

#include <qcoro/qcorotask.h>

namespace wendaro {

// An upload source over what a file picker returned.
class PickedUploadFile : public UploadSourceFile {
public:
    PickedUploadFile(QString id, PickedFilePtr picked, qint64 size, std::optional<qint64> modifiedMs);

    QString id() const override { return m_id; }
    // The last segment of the picked path.
    QString name() const override;
    qint64 size() const override { return m_size; }
    // The picker's own type first, else the one of the name's extension.
    std::optional<QString> mimeType() const override;
    std::optional<qint64> modifiedMs() const override { return m_modifiedMs; }
    std::unique_ptr<ByteStream> openRead() const override { return m_picked->openRead(); }
    std::optional<QString> localFile() const override;
    QCoro::Task<void> release() override { co_return; }

private:
    QString m_id;
    PickedFilePtr m_picked;
    qint64 m_size;
    std::optional<qint64> m_modifiedMs;
};

// The size comes from the picked file itself; a path whose status cannot be read leaves
// the modification time empty, and so does an empty path.
QCoro::Task<std::shared_ptr<PickedUploadFile>> makePickedUploadFile(PickedFilePtr picked);

// Every picked file made at once, in order.
QCoro::Task<QList<UploadSourceFilePtr>> makePickedUploadFiles(QList<PickedFilePtr> picked);

} // namespace wendaro
