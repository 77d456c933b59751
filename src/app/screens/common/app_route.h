#pragma once

#include <optional>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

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
public:
    enum class Kind { page, dialog, sheet };
    Q_ENUM(Kind)

    // `state` becomes the route's child.
    AppRoute(Kind kind, QString view, QObject* state, bool dismissible, QObject* parent = nullptr);

    Kind kind() const { return m_kind; }
    const QString& view() const { return m_view; }
    QObject* state() const { return m_state; }
    bool dismissible() const { return m_dismissible; }
    bool shown() const { return m_shown; }
    const std::optional<QVariant>& result() const { return m_result; }

    // Closes the route with its result; a route already closed keeps its first result.
    Q_INVOKABLE void closeWith(const QVariant& result);
    // Closes the route without a result; ignored when the route refuses dismissal and
    // `force` is not set.
    Q_INVOKABLE void dismiss(bool force = false);

Q_SIGNALS:
    void closed();

private:
    void finish(std::optional<QVariant> result);

    Kind m_kind;
    QString m_view;
    QPointer<QObject> m_state;
    bool m_dismissible;
    std::optional<QVariant> m_result;
    bool m_shown = true;
};

} // namespace wendaro
