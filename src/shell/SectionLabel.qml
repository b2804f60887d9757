import QtQuick
import Norvy

// The small capitalised label over a group of lines ("SERVICES"), read as a heading.
Text {
    color: Theme.label
    font.pixelSize: Theme.smallSize
    font.weight: Font.DemiBold
    font.capitalization: Font.AllUppercase
    font.letterSpacing: Theme.sectionLetterSpacing
    wrapMode: Text.WordWrap
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
