import QtQuick
import QtQuick.Controls.Basic
import Norvy

// "Ajouter" with a plus: appends a row to a list being typed.
AbstractButton {
    id: add

    text: TextCatalogue.text("add")
    implicitHeight: Theme.smallButtonHeight
    implicitWidth: row.implicitWidth + 2 * Theme.spaceM
    Accessible.role: Accessible.Button
    Accessible.name: text

    background: Rectangle {
        radius: Theme.fieldRadius
        color: add.hovered ? Theme.primaryTint8 : Theme.white
        border.width: 1
        border.color: Theme.fieldBorder
    }
    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: Theme.spaceXs
            Icon { name: "plus"; color: Theme.primary; size: Theme.smallIconSize; anchors.verticalCenter: parent.verticalCenter }
            Text {
                text: add.text
                color: Theme.primary
                font.pixelSize: Theme.labelSize
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
