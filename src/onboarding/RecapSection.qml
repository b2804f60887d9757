import QtQuick
import Norvy

// A labelled list of lines in a recap card.
Column {
    id: section

    property string label
    property var lines: []

    width: parent ? parent.width : 0
    spacing: Theme.spaceXxs
    topPadding: Theme.spaceXs

    SectionLabel {
        width: section.width
        text: section.label
    }
    Repeater {
        model: section.lines
        BodyText {
            required property string modelData
            width: section.width
            text: modelData
            // Names are typed by the owner: one longer than the card breaks rather than runs out.
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        }
    }
}
