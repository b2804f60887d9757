import QtQuick
import QtQuick.Controls.Basic
import Norvy

// A drop-down list styled like the text fields.
ComboBox {
    id: combo

    implicitHeight: Theme.fieldHeight
    font.pixelSize: Theme.fieldTextSize
    // The name says what is chosen (set by the screen); the description reads the choice.
    Accessible.description: displayText

    background: Rectangle {
        radius: Theme.fieldRadius
        color: Theme.white
        border.width: 1
        border.color: combo.activeFocus ? Theme.midTeal : Theme.fieldBorder
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: Theme.fieldRadius + 3
            color: "transparent"
            border.width: 2
            border.color: Theme.focusRing
            visible: combo.activeFocus
        }
    }
}
