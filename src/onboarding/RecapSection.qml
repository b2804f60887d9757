import QtQuick
import Norvy

// A labelled list of lines in a recap card.
Column {
    id: section

    property string label
    property var lines: []

    width: parent ? parent.width : 0
    spacing: 0.15 * Theme.rem
    topPadding: 0.35 * Theme.rem

    Text {
        text: section.label
        color: Theme.label
        font.pixelSize: 0.75 * Theme.rem
        font.weight: Font.DemiBold
        font.capitalization: Font.AllUppercase
        font.letterSpacing: 0.04 * Theme.rem
    }
    Repeater {
        model: section.lines
        Text {
            required property string modelData
            width: section.width
            text: modelData
            color: Theme.nearBlack
            font.pixelSize: 0.9375 * Theme.rem
            wrapMode: Text.WordWrap
        }
    }
}
