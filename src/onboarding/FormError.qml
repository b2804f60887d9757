import QtQuick
import Norvy

// The error line of a form, shown only when there is an error.
Text {
    visible: text.length > 0
    color: Theme.dangerDark
    font.pixelSize: 0.875 * Theme.rem
    wrapMode: Text.WordWrap
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
