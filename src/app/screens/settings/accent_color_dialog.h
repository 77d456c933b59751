#pragma once

#include "core/settings/argb_color.h"
#include "core/settings/settings_notifier.h"
#include "core/theme/dynamic_colors.h"
#include "screens/common/app_navigator.h"

#include <optional>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace wendaro {

// "RRGGBB" of a colour, and the colour of such a code (a leading "#" allowed; opaque).
QString accentHexCode(ArgbColor color);
std::optional<ArgbColor> parseAccentHexCode(const QString& code);

// The accent colour picker. Every pick is stored at once, so that the whole application
// recolours while it is open; only Cancel puts back what was stored when it opened.
class AccentColorDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the settings page")
    Q_PROPERTY(QColor color READ color NOTIFY changed)
    Q_PROPERTY(QString hexCode READ hexCode NOTIFY changed)
    Q_PROPERTY(bool dynamicColor READ dynamicColor NOTIFY changed)
    Q_PROPERTY(QVariantList swatches READ swatches CONSTANT)
    // The swatch that holds the colour shown (as its own colour or one of its shades), or -1.
    Q_PROPERTY(int shownSwatch READ shownSwatch NOTIFY changed)
    // Whether the colour stored when the dialog opened is one of the palette's: a colour
    // picked on the wheel is shown there instead.
    Q_PROPERTY(bool opensOnPalette READ opensOnPalette CONSTANT)
public:
    AccentColorDialogState(
        SettingsNotifier& settings, OptionalDynamicColors systemColors, QObject* parent = nullptr);

    QColor color() const { return shown().toQColor(); }
    QString hexCode() const { return accentHexCode(shown()); }
    // Checked while no colour is stored: the application follows the system's colours.
    bool dynamicColor() const { return !m_settings.state().primaryColor.has_value(); }
    // The palette page: one entry per swatch, {"color", "shades": [colours, light to dark]}.
    QVariantList swatches() const;
    int shownSwatch() const;
    bool opensOnPalette() const;
    const std::optional<ArgbColor>& openingColor() const { return m_openingColor; }

    // A swatch, a shade, a point on the wheel: stored at once (opaque).
    Q_INVOKABLE void pick(const QColor& color);
    // The edited code; one that is no colour is ignored.
    Q_INVOKABLE void pickHexCode(const QString& code);
    Q_INVOKABLE void copyHexCode() const;
    // The code from the clipboard, as if typed.
    Q_INVOKABLE void pasteHexCode();
    // Without a stored colour, stores the default accent; with one, removes it.
    Q_INVOKABLE void toggleDynamicColor();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void accept();

    // A write that fails leaves the stored colour shown (logged); the next pick tries again.
    void store(std::optional<ArgbColor> color);

Q_SIGNALS:
    void changed();

private:
    ArgbColor shown() const;

    SettingsNotifier& m_settings;
    OptionalDynamicColors m_systemColors;
    std::optional<ArgbColor> m_openingColor;
};

// Opens the picker; true when it was closed with OK. A cancelled picker has put the colour
// it opened with back by the time this completes; one dismissed otherwise keeps the colour
// picked last, as OK does.
QCoro::Task<bool> showAccentColorDialog(
    AppNavigator& navigator, SettingsNotifier& settings, OptionalDynamicColors systemColors);

} // namespace wendaro
