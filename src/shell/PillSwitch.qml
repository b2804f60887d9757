import QtQuick
import QtQuick.Controls.Basic
import Norvy

// A pill-shaped group of buttons of which one is current (a period, a view). `model` is a list
// of { value, label }; a click emits picked(value) and the owner sets `current`, so that the
// screen model stays the one that decides. The group is named for assistive technology by
// `name` ("Période des statistiques").
Rectangle {
    id: pills

    property var model: []
    property var current
    property string name

    signal picked(var value)

    readonly property real inset: 3

    implicitWidth: row.implicitWidth + 2 * inset
    implicitHeight: row.implicitHeight + 2 * inset
    radius: height / 2
    color: Theme.primaryWash8
    border.width: 1
    border.color: Theme.primaryTint12
    Accessible.role: Accessible.Grouping
    Accessible.name: pills.name

    Row {
        id: row
        x: pills.inset
        y: pills.inset
        Repeater {
            id: buttons
            model: pills.model
            AbstractButton {
                id: pill
                required property var modelData
                readonly property bool isCurrent: pills.current === modelData.value
                // Equal shares of a group wider than its content.
                width: Math.max(implicitWidth, (pills.width - 2 * pills.inset) / Math.max(1, buttons.count))
                implicitWidth: label.implicitWidth + 2 * Theme.spaceM
                implicitHeight: label.implicitHeight + 2 * Theme.spaceXs
                text: modelData.label
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.checkable: true
                Accessible.checked: isCurrent
                Accessible.pressed: isCurrent
                onClicked: pills.picked(modelData.value)

                background: Item {
                    Rectangle {
                        anchors.fill: parent
                        anchors.topMargin: 1
                        anchors.bottomMargin: -1
                        radius: height / 2
                        color: Theme.raisedShadow
                        visible: pill.isCurrent
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: height / 2
                        color: pill.isCurrent ? Theme.white : "transparent"
                        border.width: pill.visualFocus ? 2 : 0
                        border.color: Theme.midTeal
                    }
                }
                contentItem: Text {
                    id: label
                    text: pill.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: pill.isCurrent ? Theme.primary : Theme.inactive
                    font.pixelSize: Theme.smallSize
                    font.weight: Font.DemiBold
                }
            }
        }
    }
}
