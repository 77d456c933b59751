#pragma once

#include <chrono>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace wendaro::bench {

// A 10 ms timer that measures its own lateness: the worst gap between two ticks beyond the
// interval is the longest the event loop was kept from its other work.
class EventLoopLatencyProbe : public QObject {
public:
    static constexpr std::chrono::milliseconds kInterval { 10 };

    EventLoopLatencyProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kInterval);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }

    void start()
    {
        m_worst = 0;
        m_ticks = 0;
        m_sinceLastTick.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }

    double worstDelayMs() const { return m_worst / 1e6; }
    int ticks() const { return m_ticks; }

private:
    void tick()
    {
        const qint64 late = m_sinceLastTick.nsecsElapsed() - qint64(kInterval.count()) * 1000000;
        m_sinceLastTick.start();
        ++m_ticks;
        if (late > m_worst) {
            m_worst = late;
        }
    }

    QTimer m_timer;
    QElapsedTimer m_sinceLastTick;
    qint64 m_worst = 0;
    int m_ticks = 0;
};

} // namespace wendaro::bench
