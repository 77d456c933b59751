import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendaro.Screens

// The About tab, or the About page pushed from the compact drawer (showAsPage).
Item {
    id: page
    objectName: "aboutPage"
    property bool showAsPage: false
    property AboutPageState about: AboutPageState { navigator: App.navigator }

    readonly property var layout: ScreenUtils.contentLayout(width)

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            y: 16
            x: Math.max(16, page.layout.leftPadding)
            width: Math.min(page.width - 32, page.layout.contentWidth)
            spacing: 0

            AppLogo {
                objectName: "aboutLogo"
                Layout.alignment: Qt.AlignHCenter
                size: 256
            }
            Label {
                Layout.topMargin: 16
                Layout.alignment: Qt.AlignHCenter
                text: "Wendaro"
                textFormat: Text.PlainText
                font.pixelSize: 32
                color: App.theme.onSurface
            }
            Label {
                objectName: "aboutVersion"
                Layout.topMargin: 16
                Layout.alignment: Qt.AlignHCenter
                text: page.about.version.length > 0
                    ? App.translator.scope.text("about.version", [page.about.version]) : ""
                textFormat: Text.PlainText
                color: App.theme.onSurface
            }
            Label {
                objectName: "aboutCopyright"
                Layout.topMargin: 8
                Layout.alignment: Qt.AlignHCenter
                text: page.about.copyright
                textFormat: Text.PlainText
                color: App.theme.onSurfaceVariant
            }
            Button {
                objectName: "homepageLink"
                visible: page.about.homepage.length > 0
                Layout.topMargin: 8
                Layout.alignment: Qt.AlignHCenter
                flat: true
                text: page.about.homepage
                onClicked: page.about.openHomepage()
            }
            Label {
                objectName: "aboutDescription"
                Layout.fillWidth: true
                Layout.topMargin: 16
                Layout.bottomMargin: 16
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                horizontalAlignment: Text.AlignHCenter
                text: App.translator.scope.text("about.description")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 16
                lineHeight: 1.45
                color: App.theme.onSurfaceVariant
            }
            Label {
                objectName: "aboutPlatforms"
                Layout.fillWidth: true
                Layout.bottomMargin: 32
                horizontalAlignment: Text.AlignHCenter
                text: App.translator.scope.text("about.platforms")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 16
                lineHeight: 1.45
                color: App.theme.onSurfaceVariant
            }
            Flow {
                id: links
                Layout.fillWidth: true
                spacing: 8
                // Each wrapped line stays centred.
                layoutDirection: page.LayoutMirroring.enabled ? Qt.RightToLeft : Qt.LeftToRight
                readonly property real rowWidth: licensesButton.implicitWidth
                    + (termsButton.visible ? termsButton.implicitWidth + spacing : 0)
                    + (privacyButton.visible ? privacyButton.implicitWidth + spacing : 0)
                leftPadding: Math.max(0, (width - rowWidth) / 2)
                rightPadding: leftPadding
                Button {
                    id: licensesButton
                    objectName: "licensesButton"
                    flat: true
                    text: App.translator.scope.capitals(App.translator.scope.text("about.licenses"))
                    onClicked: page.about.openLicenses()
                }
                Button {
                    id: termsButton
                    objectName: "termsButton"
                    visible: page.about.hasTermsOfUse
                    flat: true
                    text: App.translator.scope.capitals(App.translator.scope.text("about.termsOfUse"))
                    onClicked: page.about.openTermsOfUse()
                }
                Button {
                    id: privacyButton
                    objectName: "privacyButton"
                    visible: page.about.hasPrivacyPolicy
                    flat: true
                    text: App.translator.scope.capitals(App.translator.scope.text("about.privacyPolicy"))
                    onClicked: page.about.openPrivacyPolicy()
                }
            }
        }
    }
}
