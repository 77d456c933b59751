#include "screens/common/figure_pacer.h"

#include <algorithm>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <vector>

namespace wendaro {

// The clock the pacers share: it beats while some pacer has figures waiting, and stops at
// the first beat that finds none, so that an idle screen wakes nothing up.
class FigureBeat {
public:
    static FigureBeat& instance()
    {
        // Never destroyed: pacers may go after the statics do.
        static FigureBeat* const beat = new FigureBeat;
        return *beat;
    }

    // Makes sure a beat comes: at once (once the event loop is back) when the clock was
    // quiet, so that what changes together is shown together. False without an event loop.
    bool start()
    {
        if (!m_timer && QCoreApplication::instance()) {
            // It goes with the application, whose event loop runs it.
            m_timer = new QTimer(QCoreApplication::instance());
            m_timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { beat(); });
        }
        if (!m_timer)
            return false;
        if (!m_timer->isActive())
            m_timer->start(0);
        return true;
    }
    void add(FigurePacer* pacer) { m_pacers.push_back(pacer); }
    void remove(FigurePacer* pacer) { std::erase(m_pacers, pacer); }

private:
    void beat()
    {
        // A show may add or drop pacers: the ones waiting now are taken first.
        std::vector<FigurePacer*> due;
        for (FigurePacer* pacer : m_pacers)
            if (pacer->pending())
                due.push_back(pacer);
        if (due.empty()) {
            m_timer->stop();
            return;
        }
        if (m_timer->interval() != FigurePacer::kIntervalMs)
            m_timer->start(FigurePacer::kIntervalMs);
        for (FigurePacer* pacer : due)
            if (std::find(m_pacers.cbegin(), m_pacers.cend(), pacer) != m_pacers.cend())
                pacer->beat();
    }

    QPointer<QTimer> m_timer;
    std::vector<FigurePacer*> m_pacers;
};

FigurePacer::FigurePacer(std::function<void()> show)
    : m_show(std::move(show))
{
    FigureBeat::instance().add(this);
}

FigurePacer::~FigurePacer()
{
    FigureBeat::instance().remove(this);
}

void FigurePacer::offer()
{
    m_pending = true;
    if (!FigureBeat::instance().start())
        showNow();
}

void FigurePacer::showNow()
{
    m_pending = false;
    m_show();
}

void FigurePacer::beat()
{
    if (m_pending)
        showNow();
}

} // namespace wendaro
