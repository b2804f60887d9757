import QtQuick
import QtQuick.Layouts
import Norvy

// A heading and the menu tiles, as many columns as fit at 148 px each (one when narrower).
// `tiles` is a list model with the roles label, icon and route.
Column {
    id: menu

    property var tiles
    property string heading

    spacing: Theme.spaceM

    Text {
        width: parent.width
        text: menu.heading
        font.capitalization: Font.AllUppercase
        font.pixelSize: Theme.cardLabelSize
        font.weight: Font.DemiBold
        font.letterSpacing: 0.06 * Theme.cardLabelSize
        color: Theme.muted
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    GridLayout {
        width: parent.width
        columns: Math.max(1, Math.floor((width + columnSpacing) / (Theme.menuTileMin + columnSpacing)))
        columnSpacing: Theme.spaceM
        rowSpacing: Theme.spaceM
        Repeater {
            model: menu.tiles
            MenuCard {
                required property var model
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                label: model.label
                iconName: model.icon
                route: model.route
            }
        }
    }
}
