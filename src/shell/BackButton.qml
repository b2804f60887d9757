import QtQuick
import QtQuick.Controls.Basic
import Norvy

// "Retour" with a left arrow: mid-teal, no border, 1rem of space below.
AbstractButton {
    id: back

    property bool showIcon: true

    text: TextCatalogue.text("back")
    implicitHeight: Theme.linkHeight
    implicitWidth: row.implicitWidth
    Accessible.role: Accessible.Button
    Accessible.name: text

    contentItem: Row {
        id: row
        spacing: Theme.spaceXs
        Icon { visible: back.showIcon; name: "arrow-left"; color: Theme.midTeal; size: Theme.labelSize; anchors.verticalCenter: parent.verticalCenter }
        Text {
            text: back.text
            color: Theme.midTeal
            font.pixelSize: Theme.labelSize
            font.weight: Font.DemiBold
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    background: Item {}
}
