#pragma once

#include <QString>
#include <stdexcept>

namespace wendaro {

// A failed DNS-SD operation: the error code of dns_sd.h (or none for a time-out) and a text
// that names the operation and the error.
class DnsSdError : public std::runtime_error {
public:
    static constexpr int kTimedOut = 1; // not a dns_sd.h code; those are all negative

    DnsSdError()
        : DnsSdError(QString(), 0)
    {
    }
    DnsSdError(const QString& operation, int code);

    static DnsSdError timedOut(const QString& operation) { return DnsSdError(operation, kTimedOut); }

    int code() const { return m_code; }
    QString text() const { return QString::fromStdString(what()); }

    bool isNameConflict() const;
    bool isTimeout() const { return m_code == kTimedOut; }

private:
    int m_code = 0;
};

// The name of a dns_sd.h error code ("NameConflict"), or its number when unknown.
QString dnsSdErrorName(int code);

} // namespace wendaro
