#pragma once

#include <algorithm>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QPropertyAnimation>
#include <QQuickItem>
#include <QQuickWindow>

namespace wendaro {

// The frames a window drew while a list or grid scrolled from top to bottom.
struct ScrolledFrames {
    int count = 0;
    double longestMs = 0;
    double medianMs = 0;
    int overFiftyMs = 0;
};

// Scrolls `view` (a Flickable) from `top` to `bottom` at 4000 px/s, as a long flick moves it,
// driven by the animation timer, and times the intervals between the window's frames meanwhile.
inline ScrolledFrames scrollAndTimeFrames(QQuickWindow& window, QQuickItem& view, double top, double bottom)
{
    QElapsedTimer frames;
    QList<double> swaps;
    const QMetaObject::Connection timing = QObject::connect(&window, &QQuickWindow::frameSwapped, &window,
        [&] { swaps.append(double(frames.nsecsElapsed()) / 1e6); });
    QPropertyAnimation scroll(&view, "contentY");
    scroll.setStartValue(top);
    scroll.setEndValue(bottom);
    scroll.setDuration(int((bottom - top) / 4));
    frames.start();
    QEventLoop scrolled;
    QObject::connect(&scroll, &QPropertyAnimation::finished, &scrolled, &QEventLoop::quit);
    scroll.start();
    scrolled.exec();
    QObject::disconnect(timing);

    QList<double> intervals;
    for (qsizetype i = 1; i < swaps.size(); ++i)
        intervals.append(swaps.at(i) - swaps.at(i - 1));
    ScrolledFrames result;
    if (intervals.isEmpty())
        return result;
    result.count = int(intervals.size());
    result.longestMs = *std::max_element(intervals.cbegin(), intervals.cend());
    result.overFiftyMs
        = int(std::count_if(intervals.cbegin(), intervals.cend(), [](double ms) { return ms > 50; }));
    std::sort(intervals.begin(), intervals.end());
    result.medianMs = intervals.at(intervals.size() / 2);
    return result;
}

} // namespace wendaro
