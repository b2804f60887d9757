import QtQuick
import QtQuick.Controls.Basic
import Norvy

// Filled (primary), danger (white with a red border) or quiet (white with a field border, for
// "Annuler") button; pill-shaped or with 12 px corners; optional icon and spinner while busy.
Button {
    id: button

    property bool danger: false
    property bool quiet: false
    // A confirmation that destroys: white text on the danger colour.
    property bool solidDanger: false
    // A quiet button on the surface colour ("Annuler" of a danger dialog).
    property bool onSurface: false
    readonly property color foreground: solidDanger ? Theme.white : danger ? Theme.danger : quiet ? Theme.nearBlack : Theme.white
    property bool pill: true
    property bool busy: false
    property string iconName

    implicitHeight: Theme.buttonHeight
    leftPadding: Theme.spaceL
    rightPadding: Theme.spaceL
    font.pixelSize: Theme.baseSize
    font.weight: Font.DemiBold
    Accessible.role: Accessible.Button
    Accessible.name: text

    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight
    Row {
        id: label
        anchors.centerIn: parent
        spacing: Theme.spaceS
        Icon {
            visible: button.busy || button.iconName.length > 0
            name: button.busy ? "spinner" : button.iconName
            spinning: button.busy
            color: button.foreground
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: button.text
            font: button.font
            color: button.foreground
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    }
    background: Rectangle {
        radius: button.pill ? height / 2 : Theme.fieldRadius
        color: button.solidDanger ? (button.hovered ? Theme.dangerDark : Theme.danger)
             : button.onSurface ? (button.hovered ? Theme.divider : Theme.surface)
             : button.danger ? (button.hovered ? Theme.dangerSoft : Theme.white)
             : button.quiet ? (button.hovered ? Theme.surface : Theme.white)
             : (button.hovered ? Theme.midTeal : Theme.primary)
        border.width: button.solidDanger || button.onSurface ? 0 : button.danger || button.quiet ? 1 : 0
        border.color: button.danger ? Theme.danger : Theme.fieldBorder
        opacity: button.enabled ? 1 : button.busy ? Theme.busyOpacity : Theme.disabledOpacity
    }
}
