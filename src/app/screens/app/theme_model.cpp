/*
 * Rebuilds the whole theme whenever one of its inputs changes: theme mode, accent colour, locale
 * or the desktop's palette. Each source ends in rebuild(), which replaces brightness, theme and
 * roles together and then emits changed() once.
 */
#include "screens/app/theme_model.h"

#include "core/theme/platform_brightness.h"
#include "translations/locale_settings.h"

#include <QEvent>
#include <QGuiApplication>

namespace wendaro {

ThemeModel::ThemeModel(SettingsNotifier& settings, OptionalDynamicColors dynamicColors, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_dynamicColors(std::move(dynamicColors))
{
    // Runs first because the getters dereference m_theme, which is null until then.
    rebuild();
    settings.watchPart(
        this, [](const SettingsState& state) { return std::pair(state.themeMode, state.primaryColor); },
        [this](const auto&) { rebuild(); });
    connect(&localeSettings(), &LocaleSettings::currentLocaleChanged, this, [this] { rebuild(); });
    qApp->installEventFilter(this);
}

void ThemeModel::applyThemeBrightness()
{
    rebuild();
}

bool ThemeModel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange
        && m_settings.state().themeMode == ThemePreference::system) {
        rebuild();
    }
    // The filter only observes; false lets the event travel on to its receiver.
    return false;
}

void ThemeModel::rebuild()
{
    const SettingsState& settings = m_settings.state();
    m_brightness = brightnessFor(settings.themeMode, platformBrightness());
    m_theme = buildAppThemeCached(
        m_brightness, settings.primaryColor, m_dynamicColors, localeSettings().currentLocale());
    // Derived from the new colour scheme, so it must follow the assignment of m_theme.
    m_roles = themeRolesFor(m_theme->colorScheme);
    Q_EMIT changed();
}

} // namespace wendaro
