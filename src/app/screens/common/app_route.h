#pragma once

#include "screens/common/motion.h"

#include <optional>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>
#include <QVariantList>

namespace wendaro {

// One open page, dialog or sheet: the view that lays it out, the state object it binds to
// and, once closed, the result it was closed with. A route closed by anything but its
// result (escape, a tap outside, the system back action) hands back no result.
class AppRoute : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Routes are opened through the navigator")
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QString view READ view CONSTANT)
    Q_PROPERTY(QObject* state READ state CONSTANT)
    Q_PROPERTY(bool dismissible READ dismissible CONSTANT)
    Q_PROPERTY(bool shown READ shown NOTIFY closed)
    // How the view comes in: the style, its length and its curve (a bezierCurve list).
    Q_PROPERTY(TransitionStyle transitionStyle READ transitionStyle CONSTANT)
    Q_PROPERTY(int transitionDuration READ transitionDuration CONSTANT)
    Q_PROPERTY(QVariantList transitionCurve READ transitionCurve CONSTANT)
public:
    enum class Kind { page, dialog, sheet };
    Q_ENUM(Kind)
    // RouteTransition::Style, in its order, as the views read it (capitalised for them).
    enum class TransitionStyle { Immediate, SlideUp, SlideFromEnd };
    Q_ENUM(TransitionStyle)

    // `state` becomes the route's child.
    AppRoute(Kind kind, QString view, QObject* state, bool dismissible, QObject* parent = nullptr);

    Kind kind() const { return m_kind; }
    const QString& view() const { return m_view; }
    QObject* state() const { return m_state; }
    bool dismissible() const { return m_dismissible; }
    bool shown() const { return m_shown; }
    const std::optional<QVariant>& result() const { return m_result; }
    const RouteTransition& transition() const { return m_transition; }
    TransitionStyle transitionStyle() const { return TransitionStyle(m_transition.style); }
    int transitionDuration() const { return m_transition.motion.durationMs; }
    QVariantList transitionCurve() const;
    // Set by the navigator before the route is shown.
    void setTransition(RouteTransition transition) { m_transition = transition; }
    // True once, for the first view made of a route that moves in: a view made of it again
    // (the stack shown anew) shows it in place.
    Q_INVOKABLE bool takeEntrance();
    // Whether the view stands in its place: its entrance, if it had one, is over. A page
    // that has arrived hides what lies beneath it.
    bool arrived() const { return m_arrived; }
    Q_INVOKABLE void markArrived();

    // Closes the route with its result; a route already closed keeps its first result.
    Q_INVOKABLE void closeWith(const QVariant& result);
    // Closes the route without a result; ignored when the route refuses dismissal and
    // `force` is not set.
    Q_INVOKABLE void dismiss(bool force = false);

Q_SIGNALS:
    void closed();
    void arrivedChanged();

private:
    void finish(std::optional<QVariant> result);

    Kind m_kind;
    QString m_view;
    QPointer<QObject> m_state;
    bool m_dismissible;
    std::optional<QVariant> m_result;
    bool m_shown = true;
    RouteTransition m_transition;
    bool m_entered = false;
    bool m_arrived = false;
};

} // namespace wendaro
