import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A text field whose hint wraps and grows the field to hold it: the style's hint keeps to one
// line and cuts a long one short ("IP range (e.g. 192.168.0.1-99)" lost its example in
// Russian). The style's own stays, unseen, for what reads the field's hint.
TextField {
    id: field
    placeholderTextColor: "transparent"
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding,
                             hint.implicitHeight + topPadding + bottomPadding)

    Label {
        id: hint
        objectName: field.objectName + "Hint"
        x: field.leftPadding
        y: field.topPadding
        width: field.width - field.leftPadding - field.rightPadding
        height: field.height - field.topPadding - field.bottomPadding
        visible: !field.length && !field.preeditText
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        text: field.placeholderText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: field.font
        color: field.Material.hintTextColor
    }
}
