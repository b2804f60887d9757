import QtQuick
import QtQuick.Controls.Basic
import Norvy

// A tile of a workspace menu: an icon above a label; the whole tile opens its route.
AbstractButton {
    id: tile

    property string label
    property string iconName
    property string route

    text: label
    implicitHeight: column.implicitHeight + 2 * Theme.space
    hoverEnabled: true
    Accessible.role: Accessible.Link
    Accessible.name: label
    onClicked: Router.push(route)

    transform: Translate { y: tile.hovered ? -1 : 0 }

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: tile.hovered ? 3 : 1
            anchors.bottomMargin: tile.hovered ? -3 : -1
            radius: Theme.cardRadius
            color: tile.hovered ? Theme.raisedShadow : Theme.shadow
        }
        Rectangle {
            anchors.fill: parent
            radius: Theme.cardRadius
            color: Theme.white
            border.width: tile.visualFocus ? 2 : 1
            border.color: tile.hovered || tile.visualFocus ? Theme.midTealTint45 : Theme.primaryTint12
        }
    }
    contentItem: Item {
        Column {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.margins: Theme.space
            spacing: Theme.spaceS
            Rectangle {
                width: Theme.iconTile
                height: Theme.iconTile
                radius: Theme.fieldRadius
                color: Theme.surface
                Icon {
                    anchors.centerIn: parent
                    name: tile.iconName
                    color: Theme.primary
                    size: Theme.tileIconSize
                    Accessible.ignored: true
                }
            }
            Text {
                width: parent.width
                text: tile.label
                wrapMode: Text.WordWrap
                color: Theme.nearBlack
                font.pixelSize: Theme.tileLabelSize
                font.weight: Font.DemiBold
                Accessible.ignored: true
            }
        }
    }
}
