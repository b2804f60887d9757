import QtQuick
import QtQuick.Controls.Basic
import Norvy

// The sync state as a small pill in a header's actions area.
Rectangle {
    id: badge

    property alias model: state

    SyncBadgeModel {
        id: state
        shown: badge.visible
    }

    implicitHeight: 1.75 * Theme.rem
    implicitWidth: row.implicitWidth + 1.25 * Theme.rem
    radius: height / 2
    color: state.background
    Accessible.role: Accessible.StaticText
    Accessible.name: state.label
    Accessible.description: state.tooltip

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 0.35 * Theme.rem
        Icon { name: state.iconName; color: state.foreground; size: 0.8 * Theme.rem; anchors.verticalCenter: parent.verticalCenter }
        Text {
            text: state.label
            color: state.foreground
            font.pixelSize: 0.75 * Theme.rem
            font.weight: Font.Bold
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && state.tooltip.length > 0
    ToolTip.text: state.tooltip
}
