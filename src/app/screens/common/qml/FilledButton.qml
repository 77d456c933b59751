import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Wendaro.Screens

// The filled button of dialogs, sheets and pages: its label in the on-primary colour on the
// primary colour, in both themes. The toolkit's own filled button draws a white label whatever
// the accent, which on the light accent of the dark theme can hardly be read.
Button {
    Material.background: App.theme.primary
    Material.foreground: App.theme.onPrimary
}
