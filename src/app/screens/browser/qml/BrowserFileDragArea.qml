import QtQuick
import Wendaro.Screens

// Makes a file's tile a drag source: the drag starts once its files are on this computer,
// and letting go before that drags nothing. The tile fades while its drag runs.
Item {
    id: area
    objectName: "browserFileDragArea"
    required property var fileDrag
    required property string entryKey
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    readonly property bool draggable: ScreenUtils.desktop && fileDrag.canDrag(entryKey)
    // The page has one drag at a time; only the tile it started from fades.
    property bool started: false

    Connections {
        target: area.fileDrag
        function onChanged() {
            if (!area.fileDrag.dragging && !area.fileDrag.preparing)
                area.started = false
        }
    }

    Item {
        id: holder
        anchors.fill: parent
        opacity: area.started && area.fileDrag.dragging ? 0.5 : 1
        Behavior on opacity {
            NumberAnimation { duration: 250 }
        }
    }
    DragHandler {
        id: dragHandler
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
