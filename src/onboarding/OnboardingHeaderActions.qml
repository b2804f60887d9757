import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Norvy

// Right of the header on the onboarding screens: the sync badge, and the owner's logout
// while signed in (icon only in very narrow windows).
Row {
    id: actions

    readonly property bool narrow: (Window.window ? Window.window.width : 960) < 380

    spacing: 0.5 * Theme.rem

    OwnerLogoutModel { id: logout }

    SyncBadge { anchors.verticalCenter: parent.verticalCenter }

    AbstractButton {
        id: logoutButton
        visible: logout.available
        enabled: !logout.busy
        anchors.verticalCenter: parent.verticalCenter
        implicitHeight: 2.25 * Theme.rem
        implicitWidth: actions.narrow ? implicitHeight : content.implicitWidth + 1.5 * Theme.rem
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
                spacing: 0.4 * Theme.rem
                Icon { name: "sign-out"; color: Theme.danger; size: 0.875 * Theme.rem; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    visible: !actions.narrow
                    text: logoutButton.text
                    color: Theme.danger
                    font.pixelSize: 0.875 * Theme.rem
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
        onClosed: logout.cancel()
    }
}
