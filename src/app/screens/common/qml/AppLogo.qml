import QtQuick
import Wendaro.Screens

// The application icon at the size the screen's pixel density asks for.
Image {
    id: logo
    property real size: 256
    readonly property real pixels: Screen.devicePixelRatio * 256
    width: size
    height: size
    fillMode: Image.PreserveAspectFit
    smooth: true
    source: pixels <= 256 ? "qrc:/assets/img/app_icon-256.png"
          : pixels <= 512 ? "qrc:/assets/img/app_icon-512.png"
          : "qrc:/assets/img/app_icon-1024.png"
}
