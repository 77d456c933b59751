#pragma once

#include <exception>
#include <optional>
#include <QString>
#include <string>
#include <system_error>

namespace wendaro {

// A failure of the file system for one path, with the operating system's error number when
// it gave one (also its error code, 0 without one). Host file operations turn it into a
// FileHostError code, except a descriptor shortage, which the server answers as a
// temporary failure.
class FileSystemError : public std::system_error {
public:
    FileSystemError(QString message, QString path, std::optional<int> osErrorCode = std::nullopt);

    // From the current errno.
    static FileSystemError fromErrno(const QString& message, const QString& path);

    const QString& message() const { return m_message; }
    const QString& path() const { return m_path; }
    std::optional<int> osErrorCode() const { return m_osErrorCode; }
    // No file descriptor was left, in the process or in the system: no fault of the path.
    bool isDescriptorShortage() const;
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    QString m_path;
    std::optional<int> m_osErrorCode;
    std::string m_what;
};

} // namespace wendaro
