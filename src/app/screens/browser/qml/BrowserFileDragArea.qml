import QtQuick
import Wendaro.Screens

// Lies over a file's row or tile and makes it a drag source: the drag starts once its files
// are on this computer, and letting go before that drags nothing. `fadeTarget` fades while
// its drag runs. The drag handler keeps the press from the items beneath, so while the file
// can be dragged its taps and long presses are told from here.
Item {
    id: area
    objectName: "browserFileDragArea"
    required property var fileDrag
    required property string entryKey
    // Folders are never dragged.
    required property bool isFile
    property Item fadeTarget: null
    signal tapped()
    signal longPressed()

    // From the row's own entry, not looked up by its key: a row is made while the page's
    // listing changes, before the page can find its entry.
    readonly property bool draggable: ScreenUtils.desktop && isFile && fileDrag.available
    // The page has one drag at a time; only the entry it started from fades.
    property bool started: false
    property real fade: started && fileDrag.dragging ? 0.5 : 1
    Behavior on fade {
        NumberAnimation { duration: 250 }
    }
    Binding {
        target: area.fadeTarget
        property: "opacity"
        value: area.fade
        when: area.fadeTarget !== null
    }

    Connections {
        target: area.fileDrag
        function onChanged() {
            if (!area.fileDrag.dragging && !area.fileDrag.preparing)
                area.started = false
        }
    }
    TapHandler {
        enabled: area.draggable
        onTapped: area.tapped()
        onLongPressed: area.longPressed()
    }
    DragHandler {
        enabled: area.draggable
        target: null
        onActiveChanged: {
            if (active) {
                area.started = true
                area.fileDrag.beginDrag(area.entryKey, area)
            } else if (area.fileDrag.preparing) {
                area.fileDrag.cancelDrag()
            }
        }
    }
}
