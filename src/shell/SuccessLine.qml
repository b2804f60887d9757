import QtQuick
import Norvy

// A screen's success line: primary colour, shown only while there is something to confirm.
BodyText {
    visible: text.length > 0
    color: Theme.primary
    font.pixelSize: Theme.labelSize
    font.weight: Font.Medium
}
