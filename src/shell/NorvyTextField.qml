import QtQuick
import QtQuick.Controls.Basic
import Norvy

// White field, 12 px corners, primary border at 22 %; mid-teal border and a soft ring when focused.
TextField {
    id: field

    implicitHeight: Theme.fieldHeight
    leftPadding: Theme.fieldPaddingX
    rightPadding: Theme.fieldPaddingX
    topPadding: Theme.fieldPaddingY
    bottomPadding: Theme.fieldPaddingY
    font.pixelSize: Theme.fieldTextSize
    color: Theme.nearBlack
    placeholderTextColor: Theme.muted
    Accessible.name: placeholderText

    background: Rectangle {
        radius: Theme.fieldRadius
        color: Theme.white
        border.width: 1
        border.color: field.activeFocus ? Theme.midTeal : Theme.fieldBorder
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: Theme.fieldRadius + 3
            color: "transparent"
            border.width: 2
            border.color: Theme.focusRing
            visible: field.activeFocus
        }
    }
}
