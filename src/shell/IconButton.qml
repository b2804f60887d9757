import QtQuick
import QtQuick.Controls.Basic
import Norvy

// A square button that shows one icon; its text is both its tooltip and its accessible name.
AbstractButton {
    id: button

    property string iconName
    property bool danger: false

    implicitWidth: Theme.smallButtonHeight
    implicitHeight: Theme.smallButtonHeight
    Accessible.role: Accessible.Button
    Accessible.name: text

    ToolTip.visible: hovered && text.length > 0
    ToolTip.text: text
    ToolTip.delay: 400

    contentItem: Icon {
        name: button.iconName
        size: Theme.labelSize
        color: button.danger ? Theme.danger : Theme.primary
    }
    background: Rectangle {
        radius: Theme.smallButtonRadius
        color: !button.hovered ? Theme.white : button.danger ? Theme.dangerSoft : Theme.primaryTint8
        border.width: 1
        border.color: button.danger ? Theme.dangerLine : Theme.fieldBorder
        opacity: button.enabled ? 1 : 0.5
    }
}
