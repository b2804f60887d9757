import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Norvy

// Who uses this device: the owner, or the staff of one station.
Rectangle {
    id: view

    color: Theme.entryBackground

    ModeSelectModel { id: mode }
    Component.onCompleted: mode.shown(Router.currentQuery.offline || "")
    Connections {
        target: Router
        function onCurrentChanged() { if (Router.currentPath === "/mode") mode.shown(Router.currentQuery.offline || "") }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        NorvyHeader {
            Layout.fillWidth: true
            actions: [
                AbstractButton {
                    id: resetButton
                    text: TextCatalogue.text("resetAllData")
                    width: Theme.smallButtonHeight
                    height: Theme.smallButtonHeight
                    enabled: !mode.busy
                    opacity: enabled ? 1 : 0.5
                    Accessible.role: Accessible.Button
                    Accessible.name: TextCatalogue.text("resetAllData")
                    ToolTip.visible: hovered
                    ToolTip.text: TextCatalogue.text("resetAllData")
                    background: Rectangle { radius: Theme.smallButtonRadius; color: Theme.dangerSoft }
                    contentItem: Icon { name: "trash"; color: Theme.danger }
                    onClicked: mode.openReset()
                }
            ]
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: banner.implicitHeight + Theme.space
            visible: mode.error.length > 0
            color: Theme.dangerSoft
            BodyText {
                id: banner
                anchors.centerIn: parent
                width: parent.width - 2 * Theme.pageSide
                text: mode.error
                color: Theme.danger
                font.pixelSize: Theme.hintSize
                horizontalAlignment: Text.AlignHCenter
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.dangerLine }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                anchors.centerIn: parent
                width: Math.min(Theme.columnEntry, parent.width) - 2 * Theme.pageSide
                spacing: Theme.spaceL

                TitleText {
                    width: parent.width
                    text: TextCatalogue.text("modeRolePrompt")
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: Theme.promptSize
                }

                BodyText {
                    visible: mode.offline
                    width: Math.min(Theme.messageWidth, parent.width)
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: TextCatalogue.text("offlineBlocked")
                    horizontalAlignment: Text.AlignHCenter
                    color: Theme.offline
                    font.pixelSize: Theme.warningSize
                }

                GridLayout {
                    id: tiles
                    readonly property bool stacked: view.width <= Theme.stackedTiles
                    visible: mode.active
                    width: Math.min(stacked ? Theme.stackedWidth : Theme.columnNarrow, parent.width)
                    anchors.horizontalCenter: parent.horizontalCenter
                    columns: stacked ? 1 : 2
                    columnSpacing: Theme.space
                    rowSpacing: Theme.space
                    Accessible.role: Accessible.Grouping
                    Accessible.name: TextCatalogue.text("modeRolePrompt")

                    Repeater {
                        model: [
                            { key: "owner", icon: "person-suit-tie", label: TextCatalogue.text("modeOwner") },
                            { key: "employee", icon: "identity-card", label: TextCatalogue.text("modeEmployee") }
                        ]
                        AbstractButton {
                            id: tile
                            required property var modelData
                            readonly property bool selected: mode.selection === modelData.key
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1 // equal columns whatever the label
                            Layout.preferredHeight: Theme.modeTileHeight
                            text: modelData.label
                            // A toggle tile: the selected one reports itself as pressed.
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData.label
                            Accessible.pressed: selected
                            onClicked: mode.select(modelData.key)
                            background: Rectangle {
                                radius: Theme.tileRadius
                                color: tile.selected ? Theme.primaryWash9 : Theme.white
                                border.width: 2
                                border.color: tile.selected ? Theme.primary : Theme.tileBorder
                            }
                            contentItem: Column {
                                spacing: Theme.spaceM
                                topPadding: Theme.spaceXl
                                Rectangle {
                                    width: Theme.largeIconTile; height: Theme.largeIconTile; radius: Theme.cardRadius
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    color: tile.selected ? Theme.primaryTint14 : Theme.surface
                                    Icon { anchors.centerIn: parent; name: tile.modelData.icon; size: Theme.largeIconSize }
                                }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: tile.modelData.label
                                    color: Theme.nearBlack
                                    font.pixelSize: Theme.leadSize
                                    font.bold: true
                                }
                            }
                        }
                    }
                }

                Column {
                    id: detail
                    visible: mode.active && mode.selection.length > 0
                    width: Math.min(Theme.columnNarrow, parent.width)
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: Theme.space
                    opacity: visible ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 250 } }
                    transform: Translate { y: detail.visible ? 0 : 6; Behavior on y { NumberAnimation { duration: 250 } } }

                    Card {
                        width: parent.width
                        BodyText {
                            width: parent.width
                            text: mode.description
                        }
                    }
                    NorvyButton {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.max(Theme.continueMinWidth, implicitWidth)
                        text: TextCatalogue.text("continue")
                        enabled: mode.canContinue
                        onClicked: mode.continueSelected()
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: note.implicitHeight + Theme.spaceXl
            color: "transparent"
            Rectangle { width: parent.width; height: 1; color: Theme.divider }
            HintText {
                id: note
                anchors.centerIn: parent
                text: TextCatalogue.text("modeSubtitle")
            }
        }
    }

    ResetDataDialog {
        parent: T.Overlay.overlay
        visible: mode.resetDialogOpen
        busy: mode.busy
        onConfirmed: mode.confirmReset()
        onCancelled: mode.cancelReset()
    }
}
