/*
 * Lets the user pick the accent colour from a fixed palette, a free colour or a hex code, and
 * writes each pick to the settings straight away. The state object keeps no current colour: what
 * it shows is worked out from the settings each time, and a change of the stored colour there
 * makes the properties update. The only thing it remembers is the colour stored when it was made.
 * The coroutine at the end opens the dialog, waits for it to close and writes that remembered
 * colour back after Cancel.
 */
#include "screens/settings/accent_color_dialog.h"

#include "core/theme/app_theme.h"
#include "screens/common/action_launcher.h"
#include "screens/common/close_route.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>

namespace wendaro {

namespace {

const Logger kLog(QStringLiteral("AccentColorDialog"));

// The standard primary swatches, each from its lightest to its darkest shade (50, 100 to
// 900); the main shade is the sixth.
const QList<QList<quint32>>& swatchShades()
{
    // Built once, on the first call. The position of a row is the index that swatchHolding returns
    // and also its position in swatches(), so reordering rows moves both together. Entries are
    // full ARGB values with alpha FF.
    static const QList<QList<quint32>> shades {
        { 0xFFFFEBEE, 0xFFFFCDD2, 0xFFEF9A9A, 0xFFE57373, 0xFFEF5350, 0xFFF44336, 0xFFE53935, 0xFFD32F2F,
            0xFFC62828, 0xFFB71C1C },
        { 0xFFFCE4EC, 0xFFF8BBD0, 0xFFF48FB1, 0xFFF06292, 0xFFEC407A, 0xFFE91E63, 0xFFD81B60, 0xFFC2185B,
            0xFFAD1457, 0xFF880E4F },
        { 0xFFF3E5F5, 0xFFE1BEE7, 0xFFCE93D8, 0xFFBA68C8, 0xFFAB47BC, 0xFF9C27B0, 0xFF8E24AA, 0xFF7B1FA2,
            0xFF6A1B9A, 0xFF4A148C },
        { 0xFFEDE7F6, 0xFFD1C4E9, 0xFFB39DDB, 0xFF9575CD, 0xFF7E57C2, 0xFF673AB7, 0xFF5E35B1, 0xFF512DA8,
            0xFF4527A0, 0xFF311B92 },
        { 0xFFE8EAF6, 0xFFC5CAE9, 0xFF9FA8DA, 0xFF7986CB, 0xFF5C6BC0, 0xFF3F51B5, 0xFF3949AB, 0xFF303F9F,
            0xFF283593, 0xFF1A237E },
        { 0xFFE3F2FD, 0xFFBBDEFB, 0xFF90CAF9, 0xFF64B5F6, 0xFF42A5F5, 0xFF2196F3, 0xFF1E88E5, 0xFF1976D2,
            0xFF1565C0, 0xFF0D47A1 },
        { 0xFFE1F5FE, 0xFFB3E5FC, 0xFF81D4FA, 0xFF4FC3F7, 0xFF29B6F6, 0xFF03A9F4, 0xFF039BE5, 0xFF0288D1,
            0xFF0277BD, 0xFF01579B },
        { 0xFFE0F7FA, 0xFFB2EBF2, 0xFF80DEEA, 0xFF4DD0E1, 0xFF26C6DA, 0xFF00BCD4, 0xFF00ACC1, 0xFF0097A7,
            0xFF00838F, 0xFF006064 },
        { 0xFFE0F2F1, 0xFFB2DFDB, 0xFF80CBC4, 0xFF4DB6AC, 0xFF26A69A, 0xFF009688, 0xFF00897B, 0xFF00796B,
            0xFF00695C, 0xFF004D40 },
        { 0xFFE8F5E9, 0xFFC8E6C9, 0xFFA5D6A7, 0xFF81C784, 0xFF66BB6A, 0xFF4CAF50, 0xFF43A047, 0xFF388E3C,
            0xFF2E7D32, 0xFF1B5E20 },
        { 0xFFF1F8E9, 0xFFDCEDC8, 0xFFC5E1A5, 0xFFAED581, 0xFF9CCC65, 0xFF8BC34A, 0xFF7CB342, 0xFF689F38,
            0xFF558B2F, 0xFF33691E },
        { 0xFFF9FBE7, 0xFFF0F4C3, 0xFFE6EE9C, 0xFFDCE775, 0xFFD4E157, 0xFFCDDC39, 0xFFC0CA33, 0xFFAFB42B,
            0xFF9E9D24, 0xFF827717 },
        { 0xFFFFFDE7, 0xFFFFF9C4, 0xFFFFF59D, 0xFFFFF176, 0xFFFFEE58, 0xFFFFEB3B, 0xFFFDD835, 0xFFFBC02D,
            0xFFF9A825, 0xFFF57F17 },
        { 0xFFFFF8E1, 0xFFFFECB3, 0xFFFFE082, 0xFFFFD54F, 0xFFFFCA28, 0xFFFFC107, 0xFFFFB300, 0xFFFFA000,
            0xFFFF8F00, 0xFFFF6F00 },
        { 0xFFFFF3E0, 0xFFFFE0B2, 0xFFFFCC80, 0xFFFFB74D, 0xFFFFA726, 0xFFFF9800, 0xFFFB8C00, 0xFFF57C00,
            0xFFEF6C00, 0xFFE65100 },
        { 0xFFFBE9E7, 0xFFFFCCBC, 0xFFFFAB91, 0xFFFF8A65, 0xFFFF7043, 0xFFFF5722, 0xFFF4511E, 0xFFE64A19,
            0xFFD84315, 0xFFBF360C },
        { 0xFFEFEBE9, 0xFFD7CCC8, 0xFFBCAAA4, 0xFFA1887F, 0xFF8D6E63, 0xFF795548, 0xFF6D4C41, 0xFF5D4037,
            0xFF4E342E, 0xFF3E2723 },
        { 0xFFFAFAFA, 0xFFF5F5F5, 0xFFEEEEEE, 0xFFE0E0E0, 0xFFBDBDBD, 0xFF9E9E9E, 0xFF757575, 0xFF616161,
            0xFF424242, 0xFF212121 },
        { 0xFFECEFF1, 0xFFCFD8DC, 0xFFB0BEC5, 0xFF90A4AE, 0xFF78909C, 0xFF607D8B, 0xFF546E7A, 0xFF455A64,
            0xFF37474F, 0xFF263238 },
        // Black and white have no shades of their own.
        { 0xFF000000 },
        { 0xFFFFFFFF },
    };
    return shades;
}

// Compares the whole value, alpha included, so only an exact shade matches: 0xFFE57373 gives 0,
// black gives 19, and a colour one step beside a shade gives -1.
int swatchHolding(ArgbColor color)
{
    const QList<QList<quint32>>& all = swatchShades();
    for (qsizetype index = 0; index < all.size(); ++index) {
        if (all[index].contains(color.argb)) {
            return int(index);
        }
    }
    return -1;
}

} // namespace

QString accentHexCode(ArgbColor color)
{
    // The mask drops the alpha and the padding keeps leading zeros: 0xFF00BCD4 becomes "00BCD4".
    // Unpadded it would be "BCD4", which parseAccentHexCode refuses.
    return QStringLiteral("%1").arg(color.argb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

std::optional<ArgbColor> parseAccentHexCode(const QString& code)
{
    // Exactly six digits are accepted, so short forms and codes with an alpha are refused.
    // "#f44336" gives 0xFFF44336; the match also means that the conversion below cannot fail.
    static const QRegularExpression pattern(QStringLiteral("^#?([0-9A-Fa-f]{6})$"));
    const QRegularExpressionMatch match = pattern.match(code.trimmed());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return ArgbColor { 0xFF000000 | match.captured(1).toUInt(nullptr, 16) };
}

AccentColorDialogState::AccentColorDialogState(
    SettingsNotifier& settings, OptionalDynamicColors systemColors, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_systemColors(std::move(systemColors))
    , m_openingColor(settings.state().primaryColor)
{
    // store() emits nothing itself. The properties are read again once the stored colour changes,
    // whether the change came from this dialog or from elsewhere.
    settings.watchPart(
        this, [](const SettingsState& state) { return state.primaryColor; },
        [this](const auto&) { Q_EMIT changed(); });
}

// Goes through themeSeed because the stored colour may be absent; with the system's colours as
// second input there is still a colour to show.
ArgbColor AccentColorDialogState::shown() const
{
    return themeSeed(m_settings.state().primaryColor, m_systemColors);
}

QVariantList AccentColorDialogState::swatches() const
{
    QVariantList swatches;
    for (const QList<quint32>& shades : swatchShades()) {
        QVariantList colors;
        for (const quint32 shade : shades) {
            colors.append(QColor::fromRgba(shade));
        }
        // The main shade is at index 5, 0xFFF44336 in the first row. Black and white have a single
        // entry, where at(5) would be out of range, so their only colour is taken.
        const QColor main = QColor::fromRgba(shades.size() > 5 ? shades.at(5) : shades.first());
        swatches.append(QVariantMap {
            { QStringLiteral("color"), main },
            { QStringLiteral("shades"), colors },
        });
    }
    return swatches;
}

int AccentColorDialogState::shownSwatch() const
{
    return swatchHolding(shown());
}

// Judged by the opening colour and not the current one, so picking while the dialog is open cannot
// change the answer. No stored colour and the default accent count as palette colours without a
// look at the table.
bool AccentColorDialogState::opensOnPalette() const
{
    return !m_openingColor || *m_openingColor == kDefaultPrimaryColor || swatchHolding(*m_openingColor) >= 0;
}

void AccentColorDialogState::pick(const QColor& color)
{
    if (!color.isValid()) {
        return;
    }
    // The alpha is forced to full because swatchHolding compares it too: a translucent pick would
    // match no swatch, and its hex code would not show the difference.
    QColor opaque = color;
    opaque.setAlpha(255);
    store(ArgbColor::fromQColor(opaque));
}

void AccentColorDialogState::pickHexCode(const QString& code)
{
    if (const std::optional<ArgbColor> color = parseAccentHexCode(code)) {
        store(*color);
    }
}

void AccentColorDialogState::copyHexCode() const
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(hexCode());
    }
}

void AccentColorDialogState::pasteHexCode()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        // Takes the same path as a typed code: surrounding blanks and a leading "#" are fine, and
        // other text leaves the stored colour alone.
        pickHexCode(clipboard->text());
    }
}

// The colour that is removed is not remembered: toggling twice from a custom colour ends at the
// default accent. Cancel still brings back the opening colour.
void AccentColorDialogState::toggleDynamicColor()
{
    if (m_settings.state().primaryColor) {
        store(std::nullopt);
    } else {
        store(kDefaultPrimaryColor);
    }
}

// Picks, codes and the toggle all end here; an empty value removes the stored colour.
void AccentColorDialogState::store(std::optional<ArgbColor> color)
{
    // The dialog has no snack bar of its own: the colour shown stays the stored one.
    launchAction(this, m_settings.setPrimaryColor(color),
        { kLog, QStringLiteral("Storing the accent colour"), nullptr });
}

void AccentColorDialogState::cancel()
{
    // The result false is what makes showAccentColorDialog restore the opening colour; accept()
    // passes true and keeps the last pick.
    closeRoute(this, false);
}

void AccentColorDialogState::accept()
{
    closeRoute(this, true);
}

// The navigator and the settings are held by reference across the waits, so both must outlive the
// returned task.
QCoro::Task<bool> showAccentColorDialog(
    AppNavigator& navigator, SettingsNotifier& settings, OptionalDynamicColors systemColors)
{
    auto* state = new AccentColorDialogState(settings, std::move(systemColors));
    // Copied before the wait, so that the state object is not needed once the dialog has closed.
    const std::optional<ArgbColor> opening = state->openingColor();
    auto opened = navigator.open(AppRoute::Kind::dialog, QStringLiteral("AccentColorDialog"), state);
    const std::optional<QVariant> result = co_await opened;
    // Dismissing gives no result and OK gives true. Both keep the last pick, but the return value
    // tells them apart: false for the first, true for the second. Only an explicit false goes on
    // to the restore.
    if (!result || result->toBool()) {
        // OK, or dismissed (Escape, a click outside): the colour picked last stays.
        co_return result.has_value();
    }
    // Cancelled: the picks made meanwhile are undone.
    auto restoring = settings.setPrimaryColor(opening);
    // An empty opening colour is restored as empty, which returns the application to the system's
    // colours.
    co_await restoring;
    co_return false;
}

} // namespace wendaro
