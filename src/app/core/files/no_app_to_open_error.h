#pragma once

#include <QString>
#include <stdexcept>

namespace wendaro {

// A file of this computer that neither an application for it nor the file manager would show.
class NoAppToOpenError : public std::runtime_error {
public:
    explicit NoAppToOpenError(const QString& path)
        : std::runtime_error((QStringLiteral("Open file failed: ") + path).toStdString())
        , m_path(path)
    {
    }
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

} // namespace wendaro
