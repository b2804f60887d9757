import QtQuick
import QtQuick.Layouts
import Norvy

// Figure cards in two equal columns; a card marked wide spans both. `cards` is a list model
// with the roles label, value, under, icon, wide and text (see the home models).
GridLayout {
    id: grid

    property var cards
    property real windowWidth: width

    columns: 2
    columnSpacing: Theme.spaceM
    rowSpacing: Theme.spaceM

    Repeater {
        model: grid.cards
        Rectangle {
            id: card
            required property string label
            required property string value
            required property string under
            required property string icon
            required property bool wide
            required property bool text

            Layout.columnSpan: wide ? 2 : 1
            Layout.fillWidth: true
            Layout.preferredWidth: 1 // equal columns whatever the content
            Layout.fillHeight: true // cards of a row share its height
            implicitHeight: content.implicitHeight + 2 * Theme.spaceM
            radius: Theme.cardRadius
            color: Theme.white
            border.width: 1
            border.color: Theme.primaryTint10
            Accessible.role: Accessible.StaticText
            Accessible.name: label + " : " + value + (under.length > 0 ? " (" + under + ")" : "")

            Column {
                id: content
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top // labels of one row on one line
                anchors.margins: Theme.spaceM
                spacing: Theme.spaceXxs

                Row {
                    width: parent.width
                    spacing: Theme.spaceXs
                    Icon {
                        visible: card.icon.length > 0
                        name: card.icon
                        color: Theme.primary
                        size: Theme.cardLabelSize
                        anchors.verticalCenter: parent.verticalCenter
                        Accessible.ignored: true
                    }
                    Text {
                        width: parent.width - (card.icon.length > 0 ? Theme.cardLabelSize + Theme.spaceXs : 0)
                        text: card.label
                        font.capitalization: Font.AllUppercase
                        font.pixelSize: Theme.cardLabelSize
                        font.letterSpacing: 0.045 * Theme.cardLabelSize
                        color: Theme.muted
                        wrapMode: Text.WordWrap
                        Accessible.ignored: true
                    }
                }
                Text {
                    width: parent.width
                    text: card.value
                    wrapMode: Text.Wrap
                    color: card.text ? Theme.nearBlack : Theme.primary
                    font.pixelSize: card.text ? Theme.textFigureSize
                                              : Math.max(Theme.figureMinSize, Math.min(Theme.figureMaxSize, grid.windowWidth * 0.035))
                    font.weight: card.text ? Font.DemiBold : Font.Bold
                    Accessible.ignored: true
                }
                Text {
                    visible: card.under.length > 0
                    width: parent.width
                    text: card.under
                    wrapMode: Text.WordWrap
                    color: Theme.note
                    font.pixelSize: Theme.cardUnderSize
                    Accessible.ignored: true
                }
            }
        }
    }
}
