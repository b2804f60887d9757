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
        "offline": [Theme.syncOfflineBackground, Theme.syncOfflineText],
        "unreachable": [Theme.syncOfflineBackground, Theme.syncOfflineText],
        "refused": [Theme.syncErrorBackground, Theme.syncErrorText],
        "pending": [Theme.syncPendingBackground, Theme.syncPendingText],
        "error": [Theme.syncErrorBackground, Theme.syncErrorText],
        "synced": [Theme.syncedBackground, Theme.syncedText]
    })
    readonly property color foreground: stateColours[state.state][1]

    implicitHeight: Theme.badgeHeight
    implicitWidth: row.implicitWidth + 2 * Theme.badgePaddingX
    radius: height / 2
    color: badge.stateColours[state.state][0]
    Accessible.role: Accessible.StaticText
    Accessible.name: state.label
    Accessible.description: state.tooltip

    Row {
        id: row
        anchors.centerIn: parent
        spacing: Theme.spaceXs
        Icon { name: state.iconName; color: badge.foreground; size: Theme.smallIconSize; anchors.verticalCenter: parent.verticalCenter }
        Text {
            text: state.label
            color: badge.foreground
            font.pixelSize: Theme.smallSize
            font.weight: Font.Bold
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && state.tooltip.length > 0
    ToolTip.text: state.tooltip
}
