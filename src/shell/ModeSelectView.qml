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
                    width: 2.25 * Theme.rem
                    height: 2.25 * Theme.rem
                    enabled: !mode.busy
                    opacity: enabled ? 1 : 0.5
                    Accessible.role: Accessible.Button
                    Accessible.name: TextCatalogue.text("resetAllData")
                    ToolTip.visible: hovered
                    ToolTip.text: TextCatalogue.text("resetAllData")
                    background: Rectangle { radius: 10; color: Theme.dangerSoft }
                    contentItem: Icon { name: "trash"; color: Theme.danger }
                    onClicked: mode.openReset()
                }
            ]
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: banner.implicitHeight + Theme.rem
            visible: mode.error.length > 0
            color: Qt.rgba(0.706, 0.137, 0.094, 0.08)
            Text {
                id: banner
                anchors.centerIn: parent
                width: parent.width - 2.5 * Theme.rem
                text: mode.error
                color: Theme.danger
                font.pixelSize: Theme.hintSize
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Qt.rgba(0.706, 0.137, 0.094, 0.3) }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                anchors.centerIn: parent
                width: Math.min(640, parent.width) - 2.5 * Theme.rem
                spacing: 1.25 * Theme.rem

                Text {
                    width: parent.width
                    text: TextCatalogue.text("modeRolePrompt")
                    horizontalAlignment: Text.AlignHCenter
                    color: Theme.nearBlack
                    font.pixelSize: 1.5 * Theme.rem
                    font.bold: true
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                Text {
                    visible: mode.offline
                    width: Math.min(400, parent.width)
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: TextCatalogue.text("offlineBlocked")
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    color: Theme.offline
                    font.pixelSize: 0.9 * Theme.rem
                }

                GridLayout {
                    id: tiles
                    readonly property bool stacked: view.width <= 520
                    visible: mode.active
                    width: stacked ? Math.min(300, parent.width) : Math.min(440, parent.width)
                    anchors.horizontalCenter: parent.horizontalCenter
                    columns: stacked ? 1 : 2
                    columnSpacing: Theme.rem
                    rowSpacing: Theme.rem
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
                            Layout.preferredHeight: 152
                            text: modelData.label
                            checkable: true
                            checked: selected
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData.label
                            Accessible.checkable: true
                            Accessible.checked: selected
                            Accessible.pressed: selected
                            onClicked: mode.select(modelData.key)
                            background: Rectangle {
                                radius: 16
                                color: tile.selected ? Qt.tint(Theme.white, Qt.rgba(0.047, 0.431, 0.333, 0.09)) : Theme.white
                                border.width: 2
                                border.color: tile.selected ? Theme.primary : Qt.rgba(0.067, 0.075, 0.067, 0.1)
                            }
                            contentItem: Column {
                                spacing: 0.75 * Theme.rem
                                topPadding: 1.5 * Theme.rem
                                Rectangle {
                                    width: 56; height: 56; radius: 14
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    color: tile.selected ? Qt.rgba(0.047, 0.431, 0.333, 0.14) : Theme.surface
                                    Icon { anchors.centerIn: parent; name: tile.modelData.icon; size: 1.65 * Theme.rem }
                                }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: tile.modelData.label
                                    color: Theme.nearBlack
                                    font.pixelSize: 1.0625 * Theme.rem
                                    font.bold: true
                                }
                            }
                        }
                    }
                }

                Column {
                    id: detail
                    visible: mode.active && mode.selection.length > 0
                    width: Math.min(440, parent.width)
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: Theme.rem
                    opacity: visible ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 250 } }
                    transform: Translate { y: detail.visible ? 0 : 6; Behavior on y { NumberAnimation { duration: 250 } } }

                    Card {
                        width: parent.width
                        Text {
                            width: parent.width
                            text: mode.description
                            wrapMode: Text.WordWrap
                            color: Theme.nearBlack
                            font.pixelSize: 0.9375 * Theme.rem
                        }
                    }
                    NorvyButton {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.max(200, implicitWidth)
                        text: TextCatalogue.text("continue")
                        enabled: mode.canContinue
                        onClicked: mode.continueSelected()
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: note.implicitHeight + 1.5 * Theme.rem
            color: "transparent"
            Rectangle { width: parent.width; height: 1; color: "#e4e4e7" }
            Text {
                id: note
                anchors.centerIn: parent
                text: TextCatalogue.text("modeSubtitle")
                color: Theme.muted
                font.pixelSize: Theme.hintSize
            }
        }
    }

    ResetDataDialog {
        parent: T.Overlay.overlay
        visible: mode.resetDialogOpen
        busy: mode.busy
        onConfirmed: mode.confirmReset()
        onClosed: mode.cancelReset()
    }
}
