import QtQuick
import QtQuick.Controls.Basic
import Norvy

// A small round icon button inside a date field or its picker; `text` is its accessible name.
AbstractButton {
    id: iconButton

    property string iconName

    implicitWidth: Theme.smallButtonHeight
    implicitHeight: Theme.smallButtonHeight
    Accessible.role: Accessible.Button
    Accessible.name: text
    contentItem: Icon {
        name: iconButton.iconName
        color: iconButton.hovered ? Theme.midTeal : Theme.muted
        size: Theme.smallIconSize
    }
    background: Rectangle {
        radius: height / 2
        color: iconButton.hovered ? Theme.surface : "transparent"
        border.width: iconButton.visualFocus ? 2 : 0
        border.color: Theme.midTeal
    }
}
