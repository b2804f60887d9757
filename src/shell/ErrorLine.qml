import QtQuick
import Norvy

// A screen's error line: dark red, shown only while there is an error.
BodyText {
    visible: text.length > 0
    color: Theme.dangerDark
    font.pixelSize: Theme.labelSize
}
