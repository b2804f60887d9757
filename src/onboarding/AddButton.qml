import QtQuick
import QtQuick.Controls.Basic
import Norvy

// "Ajouter" with a plus: appends a row to a list being typed.
AbstractButton {
    id: add

    text: TextCatalogue.text("add")
    implicitHeight: 2.25 * Theme.rem
    implicitWidth: row.implicitWidth + 1.5 * Theme.rem
    Accessible.role: Accessible.Button
    Accessible.name: text

    background: Rectangle {
        radius: Theme.fieldRadius
        color: add.hovered ? Qt.rgba(0.047, 0.431, 0.333, 0.08) : Theme.white
        border.width: 1
        border.color: Theme.fieldBorder
    }
    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 0.4 * Theme.rem
            Icon { name: "plus"; color: Theme.primary; size: 0.8 * Theme.rem; anchors.verticalCenter: parent.verticalCenter }
            Text {
                text: add.text
                color: Theme.primary
                font.pixelSize: 0.875 * Theme.rem
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
