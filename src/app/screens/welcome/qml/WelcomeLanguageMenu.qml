import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendaro.Screens

// The welcome page's language menu: every language by its badge and its own name. With no
// language stored it shows the one in use.
ComboBox {
    id: menu
    objectName: "welcomeLanguageMenu"
    required property var welcomeState
    readonly property string shownTag: welcomeState.storedLocaleTag.length > 0
        ? welcomeState.storedLocaleTag : welcomeState.currentLocaleTag
    readonly property real nameWidth: Math.max(0, width - 92)

    flat: true
    model: welcomeState.languages
    textRole: "name"
    valueRole: "tag"
    // The list is replaced whenever a language's name arrives: the shown entry follows.
    function showStoredEntry() { currentIndex = indexOfValue(shownTag) }
    onShownTagChanged: Qt.callLater(showStoredEntry)
    onModelChanged: Qt.callLater(showStoredEntry)
    Component.onCompleted: showStoredEntry()
    implicitContentWidthPolicy: ComboBox.WidestTextWhenCompleted
    ToolTip.visible: hovered && !popup.visible
    ToolTip.text: App.translator.scope.text("settings.language")
    onActivated: welcomeState.chooseLanguage(currentValue)

    contentItem: RowLayout {
        spacing: 8
        LanguageCodeBadge {
            Layout.leftMargin: 8
            code: menu.currentIndex >= 0 ? menu.welcomeState.languages[menu.currentIndex].code : ""
        }
        Label {
            objectName: "welcomeLanguageName"
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Layout.maximumWidth: menu.nameWidth
            text: menu.displayText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 2
            wrapMode: Text.Wrap
            color: App.theme.onSurface
        }
    }
    delegate: ItemDelegate {
        id: entry
        objectName: "welcomeLanguage_" + modelData.tag
        required property var modelData
        required property int index
        width: menu.popup.width
        highlighted: menu.highlightedIndex === index
        contentItem: RowLayout {
            spacing: 8
            LanguageCodeBadge { code: entry.modelData.code }
            Label {
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                text: entry.modelData.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 2
                wrapMode: Text.Wrap
                color: App.theme.onSurface
            }
        }
    }
}
