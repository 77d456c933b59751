#pragma once

#include "hosting/files/file_descriptor.h"
#include "hosting/files/file_host_service.h"

#include <optional>
#include <QIODevice>

namespace wendaro {

// The content of one file as a sequential device that gives exactly the size announced when
// the file was opened: bytes appended later are not read, and a file that became shorter
// makes the read fail rather than be padded. isComplete() tells whether every byte went out,
// so a cut-short download is not taken for a finished one. The root access is released when
// the last byte was read, on a failure, on close or on destruction, always on the event
// loop: the reads may run on a file-work thread, one at a time, but close and destruction
// may not.
class FileContentReader : public QIODevice {
    Q_OBJECT

public:
    FileContentReader(FileDescriptor file, qint64 size, RootAccess access, QString path);
    ~FileContentReader() override;

    qint64 size() const override { return m_size; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_remaining + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_remaining == 0 && QIODevice::bytesAvailable() == 0; }
    void close() override;

    bool isComplete() const { return m_complete; }
    bool hasFailed() const { return m_failed; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void finish();
    qint64 fail(const QString& message);

    FileDescriptor m_file;
    qint64 m_size;
    qint64 m_remaining;
    std::optional<RootAccess> m_access;
    QString m_path;
    bool m_complete = false;
    bool m_failed = false;
};

} // namespace wendaro
