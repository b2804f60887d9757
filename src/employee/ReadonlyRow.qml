import QtQuick
import QtQuick.Layouts
import Norvy

// A row of a read-only list: a white strip with the name and, when given, the price
// right-aligned in its own column.
Rectangle {
    id: row

    property string name
    property string price

    implicitHeight: content.implicitHeight + 2 * Theme.listRowPadY + 2
    radius: Theme.smallButtonRadius
    color: Theme.white
    border.width: 1
    border.color: Theme.primaryTint10
    Accessible.role: Accessible.StaticText
    Accessible.name: price.length > 0 ? name + " : " + price : name

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: Theme.spaceM
        anchors.rightMargin: Theme.spaceM
        anchors.topMargin: Theme.listRowPadY
        anchors.bottomMargin: Theme.listRowPadY
        spacing: Theme.spaceM

        Text {
            Layout.fillWidth: true
            text: row.name
            wrapMode: Text.Wrap
            color: Theme.nearBlack
            font.pixelSize: Theme.bodySize
            Accessible.ignored: true
        }
        Text {
            visible: row.price.length > 0
            Layout.minimumWidth: Theme.priceColumnMin
            Layout.maximumWidth: Theme.priceColumnMax
            Layout.preferredWidth: implicitWidth
            horizontalAlignment: Text.AlignRight
            text: row.price
            elide: Text.ElideLeft
            color: Theme.primary
            font.pixelSize: Theme.warningSize
            font.weight: Font.DemiBold
            Accessible.ignored: true
        }
    }
}
