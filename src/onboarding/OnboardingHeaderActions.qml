import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Norvy

// Right of the header on the onboarding screens: the sync badge, and the owner's logout
// while signed in (icon only in very narrow windows).
Row {
    id: actions

    readonly property bool narrow: (Window.window ? Window.window.width : 960) < 380

    spacing: Theme.spaceS

    OwnerLogoutModel { id: logout }

    SyncBadge { anchors.verticalCenter: parent.verticalCenter }

    AbstractButton {
        id: logoutButton
        visible: logout.available
        enabled: !logout.busy
        anchors.verticalCenter: parent.verticalCenter
        implicitHeight: Theme.smallButtonHeight
        implicitWidth: actions.narrow ? implicitHeight : content.implicitWidth + 2 * Theme.spaceM
        text: TextCatalogue.text("settingsLogoutOwner")
        Accessible.role: Accessible.Button
        Accessible.name: text
        onClicked: logout.open()
        background: Rectangle {
            radius: Theme.fieldRadius
            color: logoutButton.hovered ? Theme.dangerSoft : Theme.white
            border.width: 1
            border.color: Theme.danger
            opacity: logoutButton.enabled ? 1 : 0.5
        }
        contentItem: Item {
            Row {
                id: content
                anchors.centerIn: parent
                spacing: Theme.spaceXs
                Icon { name: "sign-out"; color: Theme.danger; size: Theme.labelSize; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    visible: !actions.narrow
                    text: logoutButton.text
                    color: Theme.danger
                    font.pixelSize: Theme.labelSize
                    font.weight: Font.DemiBold
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }

    LogoutOwnerDialog {
        parent: T.Overlay.overlay
        visible: logout.dialogOpen
        busy: logout.busy
        onConfirmed: logout.confirm()
        onCancelled: logout.cancel()
    }
}
