import QtQuick
import Wendaro.Screens

// An icon of the icon font by its code point; `mirrored` icons (arrows) turn round in right
// to left layouts.
Text {
    id: icon
    property int codePoint: 0
    property int size: 24
    property bool mirrored: false

    text: ScreenUtils.glyph(codePoint)
    font.family: ScreenUtils.iconFont
    font.pixelSize: size
    color: App.theme.onSurface
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
    transform: Scale {
        origin.x: icon.width / 2
        xScale: icon.mirrored && icon.LayoutMirroring.enabled ? -1 : 1
    }
}
