import QtQuick
import Norvy

// A screen title: 1.2rem, bold.
Text {
    color: Theme.nearBlack
    font.pixelSize: Theme.titleSize
    font.weight: Font.Bold
    wrapMode: Text.WordWrap
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
