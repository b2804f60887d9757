import QtQuick
import QtQuick.Layouts
import Norvy

// One line of a management list: a white band with its fields and buttons side by side.
Rectangle {
    id: row

    default property alias content: line.data

    implicitHeight: line.implicitHeight + 2 * Theme.spaceS
    radius: Theme.fieldRadius
    color: Theme.white
    border.width: 1
    border.color: Theme.cardBorder

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.leftMargin: Theme.spaceM
        anchors.rightMargin: Theme.spaceS
        anchors.topMargin: Theme.spaceS
        anchors.bottomMargin: Theme.spaceS
        spacing: Theme.spaceS
    }
}
