#pragma once

#include "core/enums/active_upload_file_status.h"
#include "core/records/device.h"
#include "core/records/record.h"

#include <optional>
#include <QList>
#include <QString>

namespace wendaro {

// One file of an upload that this computer is receiving, as the Recent tab shows it.
struct ActiveUploadFile {
    WENDARO_RECORD(ActiveUploadFile)

    QString fileId;
    QString name; // the target name the file is stored under
    qint64 size = 0; // declared by the sender
    qint64 receivedBytes = 0; // 0 to size
    ActiveUploadFileStatus status = ActiveUploadFileStatus::queued;

    static auto fields()
    {
        return std::tuple { field("fileId", &ActiveUploadFile::fileId),
            field("name", &ActiveUploadFile::name), field("size", &ActiveUploadFile::size),
            field("receivedBytes", &ActiveUploadFile::receivedBytes),
            field("status", &ActiveUploadFile::status) };
    }
};

// One upload session in progress; its files keep the order in which they were announced.
struct ActiveUpload {
    WENDARO_RECORD(ActiveUpload)

    QString sessionId;
    Device sender; // the address the upload came from, the name the host user gave the device
    QList<ActiveUploadFile> files; // file ids are unique
    std::optional<qint64> startedAt; // ms since the epoch at which the first file began to arrive

    static auto fields()
    {
        return std::tuple { field("sessionId", &ActiveUpload::sessionId),
            field("sender", &ActiveUpload::sender), field("files", &ActiveUpload::files),
            optionalField("startedAt", &ActiveUpload::startedAt) };
    }

    // The index of the file with that id, or -1.
    qsizetype indexOfFile(const QString& fileId) const
    {
        for (qsizetype i = 0; i < files.size(); ++i) {
            if (files[i].fileId == fileId) {
                return i;
            }
        }
        return -1;
    }
};

} // namespace wendaro
