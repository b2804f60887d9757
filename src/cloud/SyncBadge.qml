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

    // Background and text colour of each state.
    readonly property var stateColours: ({
        "offline": ["#f4f4f5", "#52525b"],
        "pending": ["#fef3c7", "#78350f"],
        "error": ["#fee2e2", "#7f1d1d"],
        "synced": ["#d1fae5", "#0c6e55"]
    })
    readonly property color foreground: stateColours[state.state][1]

    implicitHeight: 1.75 * Theme.rem
    implicitWidth: row.implicitWidth + 1.25 * Theme.rem
    radius: height / 2
    color: badge.stateColours[state.state][0]
    Accessible.role: Accessible.StaticText
    Accessible.name: state.label
    Accessible.description: state.tooltip

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 0.35 * Theme.rem
        Icon { name: state.iconName; color: badge.foreground; size: 0.8 * Theme.rem; anchors.verticalCenter: parent.verticalCenter }
        Text {
            text: state.label
            color: badge.foreground
            font.pixelSize: 0.75 * Theme.rem
            font.weight: Font.Bold
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && state.tooltip.length > 0
    ToolTip.text: state.tooltip
}
