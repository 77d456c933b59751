#pragma once

#include "core/logging/log_record.h"

#include <chrono>
#include <list>
#include <optional>
#include <QHash>
#include <QList>
#include <QString>
#include <source_location>

namespace wendaro {

// Which lines count as repeats of one another: those written by one statement of the code,
// whatever they say. A peer that makes one statement write again and again (a refused
// request, a hello, an announcement) therefore fills one kind, however its texts differ.
QString logKindOf(const std::source_location& where);

// How many lines of one kind are written one by one: the first `burst` of a period; the
// others of that period are counted and written as one line when it ends.
struct RepeatedLinesRule {
    int burst = 10;
    std::chrono::microseconds period = std::chrono::seconds(60);
};

// The bookkeeping of collapsed lines, without a clock or timer of its own: its owner gives
// the time and asks for the ended periods when a line comes or its timer fires. Lines of a
// kind whose period has ended and held nothing more are forgotten.
class RepeatedLines {
public:
    // What a period held beyond its burst: the last of those lines and how many there were.
    struct Summary {
        LogRecord last;
        int count = 0;

        // The last line's message, and how many more it stands for:
        // "<message> (and 9 more like it within 60 s)".
        QString text(std::chrono::microseconds period) const;
    };

    explicit RepeatedLines(RepeatedLinesRule rule = {})
        : m_rule(rule)
    {
    }

    const RepeatedLinesRule& rule() const { return m_rule; }
    // Takes a new rule and forgets every kind (tests start from nothing).
    void reset(RepeatedLinesRule rule);

    // Whether the line is to be written now; false when it was counted instead. The caller
    // first writes what takeEnded gives, so that a summary comes before the next period's lines.
    bool admit(const QString& kind, const LogRecord& line, std::chrono::microseconds now);
    // The summaries of the periods that have ended by now, oldest first.
    QList<Summary> takeEnded(std::chrono::microseconds now);
    // When the next period holding counted lines ends; none when none does.
    std::optional<std::chrono::microseconds> nextSummaryAt() const;

private:
    struct Period {
        std::chrono::microseconds start { 0 };
        int written = 0;
        Summary counted;
        std::list<QString>::iterator byStart;
    };

    RepeatedLinesRule m_rule;
    QHash<QString, Period> m_periods;
    // The kinds from the oldest period to the newest: every period lasts as long, so the
    // ended ones are always at the front.
    std::list<QString> m_byStart;
};

} // namespace wendaro
