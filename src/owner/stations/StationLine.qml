import QtQuick
import QtQuick.Controls.Basic
import Norvy

// One station of the table (or the total): its name and when its last wash reached the cloud
// (in the warning colour when it has gone silent), then its figures, which wrap onto further
// lines when the column is narrow. A station's line opens its report; the total's opens nothing.
AbstractButton {
    id: line

    property string name
    property string washes
    property string revenue
    property bool closed
    property string expected
    property string counted
    property string difference
    property string differenceTone
    property string received
    property bool silent
    property string spokenName
    property bool total: false

    enabled: !total
    hoverEnabled: !total
    focusPolicy: total ? Qt.NoFocus : Qt.StrongFocus
    implicitHeight: content.implicitHeight + 2 * Theme.spaceM
    Accessible.role: total ? Accessible.StaticText : Accessible.Link
    Accessible.name: spokenName

    background: Rectangle {
        radius: Theme.cardRadius
        color: line.total ? Theme.primaryWash8 : Theme.white
        border.width: line.visualFocus ? 2 : 1
        border.color: line.hovered || line.visualFocus ? Theme.midTealTint45 : Theme.cardBorder
    }
    contentItem: Item {
        Column {
            id: content
            x: Theme.spaceM
            y: Theme.spaceM
            width: parent.width - 2 * Theme.spaceM
            spacing: Theme.spaceS

            Item {
                width: parent.width
                implicitHeight: Math.max(title.implicitHeight, when.implicitHeight)
                BodyText {
                    id: title
                    width: parent.width - (when.visible ? when.width + Theme.spaceM : 0)
                    anchors.verticalCenter: parent.verticalCenter
                    text: line.name
                    font.weight: Font.Bold
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
                BodyText {
                    id: when
                    objectName: "stationReceived"
                    visible: text.length > 0
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width * 0.5)
                    horizontalAlignment: Text.AlignRight
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                    text: line.received
                    color: line.silent ? Theme.warning : Theme.muted
                    font.pixelSize: Theme.hintSize
                    font.weight: line.silent ? Font.Bold : Font.Normal
                    Accessible.ignored: true
                }
            }
            Flow {
                width: parent.width
                spacing: Theme.spaceM
                StationFigure { label: TextCatalogue.text("stationsWashes"); value: line.washes }
                StationFigure { label: TextCatalogue.text("revenue"); value: line.revenue }
                StationFigure {
                    label: TextCatalogue.text("stationsCashExpected")
                    value: line.expected
                    muted: !line.closed
                }
                StationFigure {
                    visible: line.closed
                    label: TextCatalogue.text("stationsCashCounted")
                    value: line.counted
                }
                TillDifferenceBadge {
                    visible: line.closed
                    text: line.difference
                    tone: line.differenceTone
                    textSize: Theme.hintSize
                    width: Math.min(implicitWidth, content.width)
                    Accessible.ignored: true
                }
            }
        }
    }
    onClicked: if (!total) line.opened()

    signal opened()
}
