import QtQuick
import Norvy

// White card, 14 px corners, a faint primary border and a soft shadow (drawn with plain
// rectangles, so that it shows on every renderer, software included).
Item {
    id: card

    default property alias content: inner.data
    property real padding: Theme.spaceL
    property real radius: Theme.cardRadius
    property color borderColor: Theme.cardBorder

    implicitHeight: inner.childrenRect.height + 2 * padding

    Repeater {
        model: 3
        Rectangle {
            required property int index
            anchors.fill: parent
            anchors.topMargin: 1 + index
            anchors.bottomMargin: -(1 + index)
            anchors.leftMargin: -index
            anchors.rightMargin: -index
            radius: card.radius + index
            color: Theme.shadow
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: card.radius
        color: Theme.white
        border.width: 1
        border.color: card.borderColor
    }
    Item {
        id: inner
        anchors.fill: parent
        anchors.margins: card.padding
    }
}
