import QtQuick
import Norvy

// A read-only value under its label, drawn like a field; read as the label with its value.
Item {
    id: labelled

    property string label
    property string value
    property alias valueName: box.objectName

    implicitHeight: caption.height + Theme.spaceXs + box.height

    FieldLabel {
        id: caption
        width: parent.width
        text: labelled.label
    }
    Rectangle {
        id: box
        y: caption.height + Theme.spaceXs
        width: parent.width
        height: Theme.fieldHeight
        radius: Theme.fieldRadius
        color: Theme.entryBackground
        border.width: 1
        border.color: Theme.fieldBorder
        Accessible.role: Accessible.StaticText
        Accessible.name: labelled.label + " : " + labelled.value
        Text {
            anchors.fill: parent
            anchors.leftMargin: Theme.fieldPaddingX
            anchors.rightMargin: Theme.fieldPaddingX
            verticalAlignment: Text.AlignVCenter
            text: labelled.value
            color: Theme.nearBlack
            font.pixelSize: Theme.fieldTextSize
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }
}
