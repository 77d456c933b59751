#pragma once

#include "core/settings/settings_notifier.h"
#include "core/theme/app_theme.h"

#include <memory>
#include <QColor>
#include <QObject>

namespace wendaro {

// The theme the views are drawn with: the light or dark theme built from the settings'
// accent colour and the system's colours, in the brightness of the theme mode (system:
// the desktop's, followed as it changes).
class ThemeModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(int buttonPaddingHorizontal READ buttonPaddingHorizontal NOTIFY changed)
    Q_PROPERTY(int buttonPaddingVertical READ buttonPaddingVertical NOTIFY changed)
public:
    ThemeModel(SettingsNotifier& settings, OptionalDynamicColors dynamicColors, QObject* parent = nullptr);

    const AppTheme& theme() const { return *m_theme; }
    Brightness brightness() const { return m_brightness; }
    bool dark() const { return m_brightness == Brightness::dark; }

    // The theme's brightness becomes the window's now.
    Q_INVOKABLE void applyThemeBrightness();

    QColor primary() const { return color(&ColorScheme::primary); }
    QColor onPrimary() const { return color(&ColorScheme::onPrimary); }
    QColor primaryContainer() const { return color(&ColorScheme::primaryContainer); }
    QColor onPrimaryContainer() const { return color(&ColorScheme::onPrimaryContainer); }
    QColor secondary() const { return color(&ColorScheme::secondary); }
    QColor surface() const { return color(&ColorScheme::surface); }
    QColor onSurface() const { return color(&ColorScheme::onSurface); }
    QColor onSurfaceVariant() const { return color(&ColorScheme::onSurfaceVariant); }
    QColor surfaceContainerHigh() const { return color(&ColorScheme::surfaceContainerHigh); }
    QColor outline() const { return color(&ColorScheme::outline); }
    QColor error() const { return color(&ColorScheme::error); }
    int buttonPaddingHorizontal() const { return m_theme->buttonPaddingHorizontal; }
    int buttonPaddingVertical() const { return m_theme->buttonPaddingVertical; }

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QColor color(ArgbColor ColorScheme::*role) const { return (m_theme->colorScheme.*role).toQColor(); }
    void rebuild();

    SettingsNotifier& m_settings;
    OptionalDynamicColors m_dynamicColors;
    Brightness m_brightness = Brightness::light;
    std::shared_ptr<const AppTheme> m_theme;
};

} // namespace wendaro
