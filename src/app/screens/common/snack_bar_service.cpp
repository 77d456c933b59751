/*
 * Holds the state of the single snack bar and the timer that hides it. Every kind of message
 * passes through show(), which overwrites the previous one and emits changed once, after all
 * fields are set, so views never read a mixture.
 */
#include "screens/common/snack_bar_service.h"

#include "screens/common/material_icons.h"

namespace wendaro {

SnackBarService::SnackBarService(QObject* parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SnackBarService::close);
}

void SnackBarService::showAppSnackBar(const QString& message, int icon, Options options)
{
    show(message, icon, Style::plain, std::move(options));
}

void SnackBarService::showAppSnackBar(const QString& message, int icon)
{
    show(message, icon, Style::plain, {});
}

void SnackBarService::showErrorSnackBar(const QString& message)
{
    // The empty colours are invalid QColors, leaving the choice to the theme.
    show(message, icons::kError, Style::error, Options { kErrorDuration, {}, {} });
}

void SnackBarService::showSuccessSnackBar(const QString& message)
{
    show(message, icons::kCheckCircle, Style::success, {});
}

void SnackBarService::close()
{
    m_timer.stop();
    // Closing a hidden bar emits nothing.
    if (!m_visible)
        return;
    m_visible = false;
    Q_EMIT changed();
}

void SnackBarService::show(const QString& message, int icon, Style style, Options options)
{
    m_message = message;
    m_icon = icon;
    m_style = style;
    m_foreground = options.foreground;
    m_background = options.background;
    m_visible = true;
    ++m_serial;
    // Starting a running timer restarts it, so a replacement gets its full duration, not the
    // remainder of the old one.
    m_timer.start(options.duration);
    Q_EMIT changed();
}

} // namespace wendaro
