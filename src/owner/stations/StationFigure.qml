import QtQuick
import Norvy

// A figure of a station's line: a small label above its value, as wide as the longer of the
// two (never wider than the line).
Column {
    id: figure

    property string label
    property string value
    // A value that says there is nothing to show ("pas de clôture").
    property bool muted: false

    readonly property real room: parent ? parent.width : implicitWidth

    spacing: 0
    width: Math.min(Math.max(caption.implicitWidth, amount.implicitWidth), room)

    FieldLabel {
        id: caption
        width: parent.width
        text: figure.label
        font.pixelSize: Theme.smallSize
        elide: Text.ElideRight
        wrapMode: Text.NoWrap
        Accessible.ignored: true
    }
    ValueText {
        id: amount
        width: parent.width
        text: figure.value
        color: figure.muted ? Theme.muted : Theme.primary
        font.weight: figure.muted ? Font.Normal : Font.Bold
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        Accessible.ignored: true
    }
}
