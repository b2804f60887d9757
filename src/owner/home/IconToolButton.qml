import QtQuick
import QtQuick.Controls.Basic
import Norvy

// A square button that shows only an icon; its text is the tooltip and the accessible name.
AbstractButton {
    id: button

    property string iconName

    implicitWidth: Theme.fieldHeight
    implicitHeight: Theme.fieldHeight
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: text
    ToolTip.visible: hovered && text.length > 0
    ToolTip.text: text
    ToolTip.delay: 400

    background: Rectangle {
        radius: Theme.fieldRadius
        color: button.hovered && button.enabled ? Theme.primaryTint8 : Theme.white
        border.width: 1
        border.color: Theme.fieldBorder
        opacity: button.enabled ? 1 : 0.5
    }
    contentItem: Icon {
        name: button.iconName
        color: Theme.primary
        opacity: button.enabled ? 1 : 0.5
    }
}
