import QtQuick
import Norvy

// Text that carries information (a description, a list entry, a value): near-black,
// 0.9375rem, wrapping, and read by assistive technology as static text. The other text
// components build on it, so that whatever a screen shows a screen reader can read.
Text {
    color: Theme.nearBlack
    font.pixelSize: Theme.bodySize
    wrapMode: Text.WordWrap
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
