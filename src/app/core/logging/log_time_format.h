#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace wendaro {

// Hours, minutes and seconds on a 24-hour clock, two digits each, joined by the separator
// the locale puts between hours and minutes (09:05:03 in English).
class LogTimeFormat {
public:
    explicit LogTimeFormat(const QLocale& locale = QLocale());

    QString format(const QDateTime& time) const;
    const QString& pattern() const { return m_pattern; }

private:
    QLocale m_locale;
    QString m_pattern;
};

// The formatter of the log page, made on first use from the formatting locale of that
// moment and reused afterwards.
const LogTimeFormat& logTimeFormat();

} // namespace wendaro
