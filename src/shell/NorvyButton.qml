import QtQuick
import QtQuick.Controls.Basic
import Norvy

// Filled (primary) or danger button; pill-shaped or with 12 px corners; optional icon and
// spinner while busy.
Button {
    id: button

    property bool danger: false
    property bool pill: true
    property bool busy: false
    property string iconName

    implicitHeight: 2.75 * Theme.rem
    leftPadding: 1.25 * Theme.rem
    rightPadding: 1.25 * Theme.rem
    font.pixelSize: Theme.rem
    font.weight: Font.DemiBold
    Accessible.role: Accessible.Button
    Accessible.name: text

    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight
    Row {
        id: label
        anchors.centerIn: parent
        spacing: 0.5 * Theme.rem
        Icon {
            visible: button.busy || button.iconName.length > 0
            name: button.busy ? "spinner" : button.iconName
            spinning: button.busy
            color: button.danger ? Theme.danger : Theme.white
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: button.text
            font: button.font
            color: button.danger ? Theme.danger : Theme.white
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    }
    background: Rectangle {
        radius: button.pill ? height / 2 : Theme.fieldRadius
        color: button.danger ? (button.hovered ? Theme.dangerSoft : Theme.white)
                             : (button.hovered ? Theme.midTeal : Theme.primary)
        border.width: button.danger ? 1 : 0
        border.color: Theme.danger
        opacity: button.enabled ? 1 : 0.5
    }
}
