#pragma once

#include <exception>
#include <optional>
#include <QString>
#include <string>

namespace wendaro {

// A failure of the file system for one path, with the operating system's error number when
// it gave one. Host file operations turn it into a FileHostError code.
class FileSystemError : public std::exception {
public:
    FileSystemError(QString message, QString path, std::optional<int> osErrorCode = std::nullopt);

    // From the current errno.
    static FileSystemError fromErrno(const QString& message, const QString& path);

    const QString& message() const { return m_message; }
    const QString& path() const { return m_path; }
    std::optional<int> osErrorCode() const { return m_osErrorCode; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    QString m_path;
    std::optional<int> m_osErrorCode;
    std::string m_what;
};

} // namespace wendaro
