#pragma once

#include "core/files/pull_stream.h"

#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <QString>

namespace wendaro {

// A file as a file picker hands it over: its path (may be empty where the platform gives
// only content), the type the picker knows, and its content and length.
class PickedFile {
public:
    virtual ~PickedFile() = default;

    virtual QString path() const = 0;
    virtual std::optional<QString> mimeType() const = 0;
    virtual QCoro::Task<qint64> length() const = 0;
    virtual std::unique_ptr<ByteStream> openRead() const = 0;
};

using PickedFilePtr = std::shared_ptr<PickedFile>;

// A picked file that is a path on this computer (the desktop file dialog).
class LocalPickedFile : public PickedFile {
public:
    explicit LocalPickedFile(QString path);

    QString path() const override { return m_path; }
    std::optional<QString> mimeType() const override { return std::nullopt; }
    QCoro::Task<qint64> length() const override;
    std::unique_ptr<ByteStream> openRead() const override;

private:
    QString m_path;
};

} // namespace wendaro
