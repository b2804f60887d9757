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
    // A border of mid-teal at 40 % under the mouse (the owner header's place selector).
    property bool hoverBorder: false

    // The room of the choice is set once, on the control: the style already keeps the
    // indicator's width out of it, and a second padding inside the text left a narrow list
    // (the dial code) no room at all.
    leftPadding: Theme.fieldPaddingX
    rightPadding: (indicator && indicator.visible ? indicator.width + spacing : 0) + padding

    // The choice on one line, cut with "…" when the list is narrower than it.
    contentItem: Text {
        text: combo.displayText
        font: combo.font
        color: Theme.nearBlack
        opacity: combo.enabled ? 1 : Theme.disabledOpacity
        elide: Text.ElideRight
        maximumLineCount: 1
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
    }

    background: Rectangle {
        radius: Theme.fieldRadius
        color: combo.enabled ? Theme.white : Theme.fieldDisabled
        border.width: 1
        border.color: combo.activeFocus ? Theme.midTeal
                                         : combo.hoverBorder && combo.hovered ? Theme.midTealTint40 : Theme.fieldBorder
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
