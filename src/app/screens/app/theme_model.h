/*
 * Offers the current theme to QML as flat colour and padding properties that share one change
 * signal. The getters compute no theme themselves: they read the brightness, the built theme and
 * the derived roles, which rebuild() replaces together. Some colours come straight from the
 * theme's colour scheme through color(), the others from the roles. The constructor does the first
 * build, so the getters have a theme to read as soon as the object exists.
 */
#pragma once

#include "core/settings/settings_notifier.h"
#include "core/theme/app_theme.h"
#include "screens/app/theme_roles.h"

#include <memory>
#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// The theme the views are drawn with: the light or dark theme built from the settings'
// accent colour and the system's colours, in the brightness of the theme mode (system:
// the desktop's, followed as it changes).
class ThemeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application owns the theme")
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
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY changed)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY changed)
    Q_PROPERTY(QColor onError READ onError NOTIFY changed)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY changed)
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY changed)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY changed)
    Q_PROPERTY(QColor onInverseSurface READ onInverseSurface NOTIFY changed)
    Q_PROPERTY(QColor inversePrimary READ inversePrimary NOTIFY changed)
    Q_PROPERTY(QColor surfaceTint READ surfaceTint NOTIFY changed)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY changed)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)
    Q_PROPERTY(QColor elevatedSurface READ elevatedSurface NOTIFY changed)
    Q_PROPERTY(QColor elevatedSecondaryContainer READ elevatedSecondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor elevatedSurfaceContainer READ elevatedSurfaceContainer NOTIFY changed)
    Q_PROPERTY(QColor mutedText READ mutedText NOTIFY changed)
    Q_PROPERTY(int buttonPaddingHorizontal READ buttonPaddingHorizontal NOTIFY changed)
    Q_PROPERTY(int buttonPaddingVertical READ buttonPaddingVertical NOTIFY changed)
public:
    // The dynamic colours are fixed for the model's lifetime, while the settings are followed.
    // Pass std::nullopt where there are no system colours to use, as the window for an unavailable
    // profile does.
    ThemeModel(SettingsNotifier& settings, OptionalDynamicColors dynamicColors, QObject* parent = nullptr);

    // The reference is into the theme held now, and the next rebuild lets go of that one. Read it
    // again after changed() instead of keeping it.
    const AppTheme& theme() const { return *m_theme; }
    Brightness brightness() const { return m_brightness; }
    // Tells the resolved brightness, not the chosen mode: with the mode on system and a dark
    // desktop this is true.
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
    QColor onSecondary() const { return color(&ColorScheme::onSecondary); }
    QColor secondaryContainer() const { return color(&ColorScheme::secondaryContainer); }
    QColor onSecondaryContainer() const { return color(&ColorScheme::onSecondaryContainer); }
    QColor tertiary() const { return color(&ColorScheme::tertiary); }
    QColor onError() const { return color(&ColorScheme::onError); }
    QColor outlineVariant() const { return color(&ColorScheme::outlineVariant); }
    // From here to mutedText the colours come from m_roles, which hold plain QColor-compatible
    // values worked out once per rebuild, so a binding that reads them often costs little.
    QColor errorContainer() const { return m_roles.errorContainer; }
    QColor onErrorContainer() const { return m_roles.onErrorContainer; }
    QColor surfaceContainerLow() const { return m_roles.surfaceContainerLow; }
    QColor surfaceContainer() const { return m_roles.surfaceContainer; }
    QColor surfaceContainerHighest() const { return m_roles.surfaceContainerHighest; }
    QColor inverseSurface() const { return m_roles.inverseSurface; }
    QColor onInverseSurface() const { return m_roles.onInverseSurface; }
    QColor inversePrimary() const { return m_roles.inversePrimary; }
    QColor surfaceTint() const { return m_roles.surfaceTint; }
    QColor shadow() const { return m_roles.shadow; }
    QColor scrim() const { return m_roles.scrim; }
    QColor elevatedSurface() const { return m_roles.elevatedSurface; }
    QColor elevatedSecondaryContainer() const { return m_roles.elevatedSecondaryContainer; }
    QColor elevatedSurfaceContainer() const { return m_roles.elevatedSurfaceContainer; }
    QColor mutedText() const { return m_roles.mutedText; }
    // The paddings belong to the theme and not to the colour scheme, so they too can change with a
    // rebuild.
    int buttonPaddingHorizontal() const { return m_theme->buttonPaddingHorizontal; }
    int buttonPaddingVertical() const { return m_theme->buttonPaddingVertical; }

Q_SIGNALS:
    // Emitted after all members are replaced, so a slot sees one consistent theme. It is sent on
    // every rebuild, even when the result equals the previous theme.
    void changed();

protected:
    // Installed on the application object to notice palette changes, which matter only while the
    // theme mode is system; a fixed light or dark mode ignores them.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Takes a pointer to a member of ColorScheme, so one helper serves all the scheme's colours:
    // color(&ColorScheme::error) reads m_theme->colorScheme.error and converts it to a QColor. It
    // needs a non-null m_theme.
    QColor color(ArgbColor ColorScheme::*role) const { return (m_theme->colorScheme.*role).toQColor(); }
    void rebuild();

    // Not owned, and read again at every rebuild and palette change, so the notifier must outlive
    // this model.
    SettingsNotifier& m_settings;
    OptionalDynamicColors m_dynamicColors;
    // The starting value only lasts until the constructor's rebuild() sets the real one.
    Brightness m_brightness = Brightness::light;
    // Shared and const because the theme comes from a cached builder; a change of theme swaps the
    // pointer and never edits the object.
    std::shared_ptr<const AppTheme> m_theme;
    ThemeRoles m_roles;
};

} // namespace wendaro
