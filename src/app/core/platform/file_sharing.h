#pragma once

#include <memory>
#include <optional>
#include <QCoro/QCoroTask>
#include <QRectF>
#include <QStringList>
#include <stdexcept>

namespace wendaro {

// The system's share sheet was asked for where the system has none.
class SharingUnsupportedError : public std::runtime_error {
public:
    SharingUnsupportedError()
        : std::runtime_error("unsupported")
    {
    }
};

// Handing local files to the system's share sheet.
class FileSharing {
public:
    virtual ~FileSharing() = default;
    // Pages hide their share actions where this is false.
    virtual bool isSupported() const = 0;
    // Answers whether the sheet reported success; the origin is where the sheet points at,
    // in window coordinates.
    virtual QCoro::Task<bool> shareFiles(QStringList paths, std::optional<QRectF> origin, QString subject)
        = 0;
};

// This system's: desktop Linux has no share sheet, so it is unsupported and sharing throws
// SharingUnsupportedError.
std::shared_ptr<FileSharing> systemFileSharing();

} // namespace wendaro
