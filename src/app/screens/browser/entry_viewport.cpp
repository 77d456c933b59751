/*
 * Drives a QML list or grid through its properties, turning its contentY into offsets that are 0
 * at the very top. Positions are read and written by way of top(), which holds the shift between
 * the two counts. One viewport runs one scroll animation at a time: a jump, a new animation or the
 * destructor stops the one before, and that stop completes its signal.
 */
#include "screens/browser/entry_viewport.h"

#include <algorithm>
#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QQuickItem>

namespace wendaro {

namespace {

// Reads the views' geometry through their properties: the list and the grid share them.
class QuickEntryViewport : public EntryViewport {
public:
    explicit QuickEntryViewport(QQuickItem* view)
        : m_view(view)
    {
    }
    // The animation is a child of the view and would otherwise run on after this object has gone.
    ~QuickEntryViewport() override { stop(); }

    bool isLaidOut() const override { return m_view && m_view->height() > 0; }
    double offset() const override { return real("contentY") - top(); }
    double maxOffset() const override
    {
        // With content 1000 high, margins of 4 and 64 and a view 600 high this is 468; content
        // shorter than the view gives 0.
        return std::max(0.0,
            real("contentHeight") + real("topMargin") + real("bottomMargin")
                - (m_view ? m_view->height() : 0));
    }
    double height() const override { return m_view ? m_view->height() : 0; }
    std::optional<double> tileTop(int index) const override
    {
        if (!m_view)
            return std::nullopt;
        QQuickItem* tile = nullptr;
        QMetaObject::invokeMethod(m_view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, tile), Q_ARG(int, index));
        if (!tile)
            return std::nullopt;
        // With originY 0 and a top margin of 4, top() is -4, so a first tile at y 0 starts at
        // offset 4.
        return tile->y() - top();
    }
    void jumpTo(double offset) override
    {
        // A running animation would overwrite the new position at its next step.
        stop();
        if (m_view)
            m_view->setProperty("contentY", offset + top());
    }
    CompletionSignal animateTo(double offset, int durationMs) override
    {
        stop();
        CompletionSignal done;
        if (!m_view) {
            done.complete();
            return done;
        }
        auto* animation = new QPropertyAnimation(m_view, "contentY", m_view);
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.4, 0), QPointF(0.2, 1), QPointF(1, 1));
        animation->setEasingCurve(curve);
        animation->setDuration(durationMs);
        animation->setEndValue(offset + top());
        // Connected before start(), so that even an animation that ends at once completes the
        // signal. No start value is set, so it runs from the present contentY.
        QObject::connect(animation, &QAbstractAnimation::stateChanged, animation,
            [done, animation](QAbstractAnimation::State state) mutable {
                if (state == QAbstractAnimation::Stopped) {
                    done.complete();
                    animation->deleteLater();
                }
            });
        m_animation = animation;
        animation->start();
        return done;
    }

private:
    double real(const char* name) const { return m_view ? m_view->property(name).toDouble() : 0; }
    // The content position of the first entry's top, margins included.
    double top() const { return real("originY") - real("topMargin"); }
    void stop()
    {
        if (m_animation)
            m_animation->stop();
    }

    QPointer<QQuickItem> m_view;
    QPointer<QPropertyAnimation> m_animation;
};

} // namespace

std::unique_ptr<EntryViewport> quickEntryViewport(QQuickItem* view)
{
    return std::make_unique<QuickEntryViewport>(view);
}

} // namespace wendaro
