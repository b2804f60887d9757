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

    // A label longer than the button's room (a place name) ends with "…"; the button still
    // asks for its whole width, so it only shortens when it is given less.
    contentItem: Item {
        implicitWidth: (glyph.visible ? glyph.width + label.spacing : 0) + caption.implicitWidth
        implicitHeight: label.implicitHeight
    Row {
        id: label
        anchors.centerIn: parent
        spacing: Theme.spaceS
        Icon {
            id: glyph
            visible: button.busy || button.iconName.length > 0
            name: button.busy ? "spinner" : button.iconName
            spinning: button.busy
            color: button.foreground
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: caption
            width: Math.min(implicitWidth,
                            Math.max(0, button.availableWidth - (glyph.visible ? glyph.width + label.spacing : 0)))
            text: button.text
            font: button.font
            color: button.foreground
            elide: Text.ElideRight
            maximumLineCount: 1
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
