#pragma once

#include <chrono>
#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// The one snack bar at the bottom of the window. A new message replaces the one showing at
// once (no exit animation); a message hides when its time is up or when it is closed.
class SnackBarService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application owns the snack bar")
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(int icon READ icon NOTIFY changed)
    Q_PROPERTY(Style style READ style NOTIFY changed)
    Q_PROPERTY(bool error READ isError NOTIFY changed)
    Q_PROPERTY(QColor foreground READ foreground NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(int serial READ serial NOTIFY changed)
public:
    enum class Style { plain, success, error };
    Q_ENUM(Style)

    static constexpr std::chrono::milliseconds kDefaultDuration { 4000 };
    static constexpr std::chrono::milliseconds kErrorDuration { 10000 };

    // An invalid colour leaves the theme's colour for the style.
    struct Options {
        std::chrono::milliseconds duration = kDefaultDuration;
        QColor foreground;
        QColor background;
    };

    explicit SnackBarService(QObject* parent = nullptr);

    bool visible() const { return m_visible; }
    const QString& message() const { return m_message; }
    // A code point of the icon font.
    int icon() const { return m_icon; }
    Style style() const { return m_style; }
    bool isError() const { return m_style == Style::error; }
    const QColor& foreground() const { return m_foreground; }
    const QColor& background() const { return m_background; }
    // Grows with every message, so a view can tell a replacement from the same message.
    int serial() const { return m_serial; }
    std::chrono::milliseconds duration() const { return std::chrono::milliseconds(m_timer.interval()); }

    void showAppSnackBar(const QString& message, int icon, Options options);
    Q_INVOKABLE void showAppSnackBar(const QString& message, int icon);
    Q_INVOKABLE void showErrorSnackBar(const QString& message);
    Q_INVOKABLE void showSuccessSnackBar(const QString& message);
    // The close button or a swipe downwards.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void changed();

private:
    void show(const QString& message, int icon, Style style, Options options);

    QTimer m_timer;
    bool m_visible = false;
    QString m_message;
    int m_icon = 0;
    Style m_style = Style::plain;
    QColor m_foreground;
    QColor m_background;
    int m_serial = 0;
};

} // namespace wendaro
