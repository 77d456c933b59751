#pragma once

#include "core/logging/logger.h"

#include <QString>
#include <QStringList>

namespace wendaro::testing {

// Collects the log's records (each a line or more) while it lives; the log writes to standard
// error again after it.
class CapturedLog {
public:
    CapturedLog()
    {
        setLogSink([this](const QString& text) { m_records.append(text); });
    }
    ~CapturedLog() { setLogSink({}); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // The record that holds every part, or an empty text when none does.
    QString recordWith(const QStringList& parts) const
    {
        for (const QString& record : m_records) {
            bool all = true;
            for (const QString& part : parts)
                all = all && record.contains(part);
            if (all)
                return record;
        }
        return {};
    }
    bool has(const QStringList& parts) const { return !recordWith(parts).isEmpty(); }
    const QStringList& lines() const { return m_records; }
    QString text() const { return m_records.join(QLatin1Char('\n')); }

private:
    QStringList m_records;
};

} // namespace wendaro::testing
