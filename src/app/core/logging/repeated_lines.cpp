/*
 * A kind's period opens with its first line and lets a burst through; later lines only raise a
 * count and replace the last one kept. The hash finds a period by kind, the list orders kinds by
 * start, and both must change together. admit does not check whether a period is over, so
 * takeEnded has to run first with the same time.
 */
#include "core/logging/repeated_lines.h"

namespace wendaro {

QString logKindOf(const std::source_location& where)
{
    return QLatin1String(where.file_name()) + QLatin1Char(':') + QString::number(where.line());
}

QString RepeatedLines::Summary::text(std::chrono::microseconds period) const
{
    // A single counted line stands for itself. With a burst of 10, 12 lines leave a count of 2:
    // the last message "and 1 more".
    if (count <= 1) {
        return last.message;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(period).count();
    return last.message + QStringLiteral(" (and ") + QString::number(count - 1)
        + QStringLiteral(" more like it within ") + QString::number(seconds) + QStringLiteral(" s)");
}

void RepeatedLines::reset(RepeatedLinesRule rule)
{
    m_rule = rule;
    m_periods.clear();
    m_byStart.clear();
}

bool RepeatedLines::admit(const QString& kind, const LogRecord& line, std::chrono::microseconds now)
{
    auto found = m_periods.find(kind);
    if (found == m_periods.end()) {
        m_byStart.push_back(kind);
        Period period;
        period.start = now;
        period.byStart = std::prev(m_byStart.end());
        found = m_periods.insert(kind, period);
    }
    if (found->written < m_rule.burst) {
        ++found->written;
        return true;
    }
    found->counted.last = line;
    ++found->counted.count;
    return false;
}

QList<RepeatedLines::Summary> RepeatedLines::takeEnded(std::chrono::microseconds now)
{
    QList<Summary> ended;
    while (!m_byStart.empty()) {
        const auto found = m_periods.find(m_byStart.front());
        // A period ends exactly at its length: one begun at 5 s with 60 s is over at 65 s. Later
        // kinds began no earlier, so the search stops here.
        if (now - found->start < m_rule.period) {
            break;
        }
        if (found->counted.count > 0) {
            ended.append(found->counted);
        }
        m_periods.erase(found);
        m_byStart.pop_front();
    }
    return ended;
}

std::optional<std::chrono::microseconds> RepeatedLines::nextSummaryAt() const
{
    // Periods still within their burst owe no summary and are passed over.
    for (const QString& kind : m_byStart) {
        const Period& period = *m_periods.constFind(kind);
        if (period.counted.count > 0) {
            return period.start + m_rule.period;
        }
    }
    return std::nullopt;
}

} // namespace wendaro
