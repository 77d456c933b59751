/*
 * Builds the exception for a failed file call and composes its what() text once, in the
 * constructor. For example, "Rename failed" on "/a/b" with errno 17 becomes "Rename failed, path =
 * '/a/b' (OS Error: File exists, errno = 17)" on Linux.
 */
#include "hosting/files/file_system_error.h"

#include <cerrno>
#include <cstring>

namespace wendaro {

FileSystemError::FileSystemError(QString message, QString path, std::optional<int> osErrorCode)
    : std::system_error(std::error_code(osErrorCode.value_or(0), std::generic_category()))
    , m_message(std::move(message))
    , m_path(std::move(path))
    , m_osErrorCode(osErrorCode)
{
    QString text = m_message;
    if (!m_path.isEmpty()) {
        text += QStringLiteral(", path = '") + m_path + QLatin1Char('\'');
    }
    if (m_osErrorCode) {
        text += QStringLiteral(" (OS Error: ") + QString::fromLocal8Bit(std::strerror(*m_osErrorCode))
            + QStringLiteral(", errno = ") + QString::number(*m_osErrorCode) + QLatin1Char(')');
    }
    m_what = text.toStdString();
}

bool FileSystemError::isDescriptorShortage() const
{
    // An empty optional equals neither number, so a failure without an errno is not a shortage.
    return m_osErrorCode == EMFILE || m_osErrorCode == ENFILE;
}

FileSystemError FileSystemError::fromErrno(const QString& message, const QString& path)
{
    return FileSystemError(message, path, errno);
}

} // namespace wendaro
