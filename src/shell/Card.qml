import QtQuick
import Qt5Compat.GraphicalEffects
import Norvy

// White card, 14 px corners, a faint primary border and a soft shadow.
Rectangle {
    id: card

    default property alias content: inner.data
    property real padding: 1.25 * Theme.rem

    radius: Theme.cardRadius
    color: Theme.white
    border.width: 1
    border.color: Theme.cardBorder
    implicitHeight: inner.childrenRect.height + 2 * padding
    layer.enabled: true
    layer.effect: DropShadow {
        verticalOffset: 2
        radius: 8
        samples: 17
        color: Qt.rgba(0.067, 0.075, 0.067, 0.05)
    }

    Item {
        id: inner
        anchors.fill: parent
        anchors.margins: card.padding
    }
}
