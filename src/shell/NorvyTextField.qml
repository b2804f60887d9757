import QtQuick
import QtQuick.Controls.Basic
import Norvy

// White field, 12 px corners, primary border at 22 %; mid-teal border and a soft ring when focused.
TextField {
    id: field

    // The focus ring around the field: 2 px at 15 % unless a screen asks otherwise.
    property real ringWidth: 2
    property color ringColor: Theme.focusRing

    implicitHeight: Theme.fieldHeight
    leftPadding: Theme.fieldPaddingX
    rightPadding: Theme.fieldPaddingX
    topPadding: Theme.fieldPaddingY
    bottomPadding: Theme.fieldPaddingY
    font.pixelSize: Theme.fieldTextSize
    color: enabled ? Theme.nearBlack : Theme.label
    placeholderTextColor: Theme.muted
    Accessible.name: placeholderText

    background: Rectangle {
        radius: Theme.fieldRadius
        color: field.enabled ? Theme.white : Theme.fieldDisabled
        border.width: 1
        border.color: field.activeFocus ? Theme.midTeal : Theme.fieldBorder
        Rectangle {
            anchors.fill: parent
            anchors.margins: -(field.ringWidth + 1)
            radius: Theme.fieldRadius + field.ringWidth + 1
            color: "transparent"
            border.width: field.ringWidth
            border.color: field.ringColor
            visible: field.activeFocus
        }
    }
}
